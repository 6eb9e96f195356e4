/*
 * Turns the byte stream into an engineRequest. The prompt has to be read first, because its length
 * byte decides where the samples start. Samples are then converted block by block until a read
 * returns nothing, and only then is the recording's length noted and the silence appended, so the
 * length excludes the silence.
 */
#include "engine/request.h"

#include <cstdint>

namespace engine {

namespace {

constexpr float sampleScale = 1.0f / 32768.0f;  // 2^-15: -32768 maps to -1.0

float sampleValue(unsigned char low, unsigned char high) {
  // Bytes 0x00 0x40 join to 16384 and become 0.5; 0x00 0x80 join to 0x8000, which the signed cast
  // turns into -32768.
  const auto bits = static_cast<std::uint16_t>(low | (high << 8));
  return static_cast<float>(static_cast<std::int16_t>(bits)) * sampleScale;
}

platform::error readPrompt(inputStream& input, engineRequest& request, const requestLimits& limits) {
  unsigned char length = 0;
  if (input.read(&length, 1, 1) != 1) return platform::error::of("request is empty");
  // The capacity test still protects the fixed array when a caller passes a larger limit of its
  // own.
  if (length > limits.maxPromptBytes || length > promptCapacity) {
    return platform::error::of("prompt too long");
  }
  request.prompt.fill('\0');
  request.prompt[0] = ' ';
  request.promptLength = length;
  if (length > 0 && input.read(request.prompt.data() + 1, 1, length) != length) {
    return platform::error::of("prompt cut short");
  }
  return platform::error::ok();
}

// Converts each block as it arrives: the raw 16-bit stream is never kept.
platform::error readSamples(inputStream& input, engineRequest& request, const requestLimits& limits) {
  std::vector<unsigned char> block(limits.blockSamples * 2);
  request.samples.clear();
  // Room for the longest request up front: no copy while growing, and pages never written are
  // never touched.
  request.samples.reserve(limits.maxSamples + limits.trailingSilence);
  while (true) {
    const std::size_t got = input.read(block.data(), 2, limits.blockSamples);
    if (got == 0) break;
    // Tested before the block is converted, so the vector never outgrows its reservation; exactly
    // maxSamples is still accepted.
    if (request.samples.size() + got > limits.maxSamples) return platform::error::of("audio too long");
    for (std::size_t i = 0; i < got; ++i) {
      request.samples.push_back(sampleValue(block[2 * i], block[2 * i + 1]));
    }
  }
  if (request.samples.empty()) return platform::error::of("no audio");
  // A read error ends the loop just as the end of input does, and only this flag tells them apart.
  if (input.failed()) return platform::error::of("audio unreadable");
  return platform::error::ok();
}

}  // namespace

platform::error readRequest(inputStream& input, engineRequest& request, const requestLimits& limits) {
  if (platform::error e = readPrompt(input, request, limits)) return e;
  if (platform::error e = readSamples(input, request, limits)) return e;
  request.audioSamples = request.samples.size();
  request.samples.resize(request.samples.size() + limits.trailingSilence, 0.0f);
  return platform::error::ok();
}

}  // namespace engine
