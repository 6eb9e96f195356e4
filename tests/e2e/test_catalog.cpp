// The catalog of the receiver's test build (tallowick-test.exe, never shipped): two entries
// served by the end-to-end tests' local HTTPS server inside their own network namespace. "Tiny"
// has the size and digest of the tiny fixture model, computed from the fixture generator itself;
// "Tiny Two" is the speech model trained for the tests (tools/speech), which turns speech into
// its words.
#include "models/catalog.h"
#include "platform/sha256.h"
#include "tests/e2e/speech_model.h"
#include "tools/fixtures/model_fixture.h"

namespace {
constexpr const char* testHostBase = "https://127.0.0.1:39443/";

struct fixtureFacts {
  std::string digest;
  std::int64_t size = 0;
};

fixtureFacts fixtureModel() {
  auto model = tinyModel();
  platform::sha256 hash;
  hash.update(model.bytes.data(), model.bytes.size());
  return {platform::sha256::hex(hash.finish()), static_cast<std::int64_t>(model.bytes.size())};
}

models::modelSource served(std::string name, std::string fileName, const fixtureFacts& facts) {
  std::string url = testHostBase + fileName;
  return {std::move(name), std::move(fileName), std::move(url), facts.digest, facts.size};
}
}  // namespace

const std::vector<models::modelSource>& models::catalog() {
  static const fixtureFacts facts = fixtureModel();
  static const std::vector<models::modelSource> entries{
      served("Tiny", "ggml-tiny.bin", facts),
      served("Tiny Two", "ggml-tiny-two.bin", {speechModelDigest, speechModelSize}),
  };
  return entries;
}
