// The engine's request stream on standard input (prompt length, prompt, 16-bit samples), read
// as `whisper` reads it, with short limits so that small inputs reach every rule.
#include <algorithm>
#include <cstring>

#include "engine/request.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// fread over the input's bytes.
class bytesInput final : public engine::inputStream {
public:
  bytesInput(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
  std::size_t read(void* into, std::size_t itemSize, std::size_t count) override {
    const std::size_t items = std::min(count, (size - at) / itemSize);
    std::memcpy(into, data + at, items * itemSize);
    at += items * itemSize;
    if (items < count && size - at < itemSize) at = size;  // a partial item at the end is consumed
    return items;
  }
  bool failed() const override { return false; }

private:
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  engine::requestLimits limits;
  limits.maxSamples = 1'000;  // short, so that a few kilobytes reach "audio too long"
  limits.trailingSilence = 300;
  limits.blockSamples = 1 + data[0] % 64;
  bytesInput input(data + 1, size - 1);
  engine::engineRequest request;
  if (engine::readRequest(input, request, limits)) return 0;  // an error: nothing more to hold it to
  FUZZ_CHECK(size >= 2);
  const std::size_t prompt = data[1];
  FUZZ_CHECK(request.promptLength == prompt && prompt <= limits.maxPromptBytes);
  FUZZ_CHECK(request.prompt[0] == ' ' && request.prompt[prompt + 1] == '\0');
  FUZZ_CHECK(std::memcmp(request.prompt.data() + 1, data + 2, prompt) == 0);
  const std::size_t samples = (size - 2 - prompt) / 2;
  FUZZ_CHECK(request.samples.size() == samples + limits.trailingSilence);
  for (std::size_t i = 0; i < samples; ++i) {
    const auto raw = static_cast<std::int16_t>(data[2 + prompt + 2 * i] | data[3 + prompt + 2 * i] << 8);
    FUZZ_CHECK(request.samples[i] == float(raw) / 32768.0f);
  }
  return 0;
}
