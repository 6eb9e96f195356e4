// The product's catalog, alone in this file so that a test build of the receiver can link its
// own `catalog` in place of this one.
#include "models/catalog.h"

namespace models {

namespace {
constexpr const char* defaultHostBase = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/";

modelSource published(std::string name, std::string fileName, std::string digest, std::int64_t size) {
  std::string url = defaultHostBase + fileName;
  return {std::move(name), std::move(fileName), std::move(url), std::move(digest), size};
}

}  // namespace

const std::vector<modelSource>& catalog() {
  static const std::vector<modelSource> entries{
      published("Base", "ggml-base.bin", "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe",
                147'951'465),
      published("Large V3 Turbo · Q5_0", "ggml-large-v3-turbo-q5_0.bin",
                "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2", 574'041'195),
  };
  return entries;
}

}  // namespace models
