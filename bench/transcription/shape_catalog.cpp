// The catalog of the request-to-reply benchmark (road-bench, never shipped): models of the
// product catalog's two shapes with random weights (tools/fixtures/catalog_shapes.h), in the
// product's order, so that the model manager checks and runs them as it would Base and the large
// model. Size and digest come from the fixture generator itself, streamed through SHA-256.
#include "models/catalog.h"
#include "platform/sha256.h"
#include "tools/fixtures/catalog_shapes.h"

namespace {

class hashingSink : public byteSink {
public:
  void put(const std::uint8_t* data, std::size_t size) override {
    hash.update(data, size);
    bytes += static_cast<std::int64_t>(size);
  }
  platform::sha256 hash;
  std::int64_t bytes = 0;
};

models::modelSource generated(std::string name, std::string fileName, std::string_view shapeName) {
  modelShape shape;
  catalogShape(shapeName, shape);
  hashingSink sink;
  writeModel(shape, sink);
  // Never downloaded: the benchmark writes the file in place with `fixtures base|turbo`.
  return {std::move(name), std::move(fileName), "https://127.0.0.1:9/" + fileName,
          platform::sha256::hex(sink.hash.finish()), sink.bytes};
}

}  // namespace

const std::vector<models::modelSource>& models::catalog() {
  static const std::vector<models::modelSource> entries{
      generated("Base shape", "ggml-base-shape.bin", "base"),
      generated("Large V3 Turbo shape", "ggml-turbo-shape.bin", "turbo"),
  };
  return entries;
}
