#pragma once
// The engine request stream on standard input: one byte L (the prompt length, 0 to 200), L bytes
// of prompt text, then 16-bit signed little-endian mono samples at 16 kHz until the end of input.
// There is no header, sample count or checksum; a lone trailing byte is ignored.
#include <array>
#include <cstddef>
#include <vector>

#include "platform/error.h"
#include "protocol/limits.h"

namespace engine {

// The request's limits. The product's values are the defaults; tests may shorten them.
struct requestLimits {
  // The largest accepted L; never above `promptCapacity`.
  std::size_t maxPromptBytes = protocol::receiverLimits::promptBytes;
  std::size_t maxSamples = protocol::receiverLimits::audioSamples;  // a longer request is rejected, not truncated
  // Silence appended after every recording. whisper.cpp 1.5.5 stops 100 mel frames (1 s) short
  // of the end of its buffer: it skips a whole buffer of 100 frames or fewer, and it ends a
  // window at the first timestamp within 100 frames of the end, so the speech after it is never
  // decoded, also in the remainder after a 30-s window. 1.2 s of silence moves that point more
  // than 0.15 s past the last real sample, for every length from one sample up. The library
  // would then also start a window in this silence after a text that ends near the last real
  // sample; the engine skips such a window (next_window.h).
  std::size_t trailingSilence = 19'200;
  std::size_t blockSamples = 4'096;  // samples read and converted per step
};

constexpr std::size_t promptCapacity = protocol::receiverLimits::promptBytes;

// One read request. `prompt` holds a single space, the L prompt bytes and a terminator; it is
// zero-filled first, so a zero byte inside the prompt ends the text the library sees.
struct engineRequest {
  std::array<char, promptCapacity + 2> prompt{};
  std::size_t promptLength = 0;  // L
  std::vector<float> samples;    // s / 32768 for each sample s, then the trailing silence
  std::size_t audioSamples = 0;  // the recording's samples in `samples`, before the silence

  // The library's initial prompt: the prompt buffer, or null for an empty prompt.
  const char* initialPrompt() const { return promptLength == 0 ? nullptr : prompt.data(); }
};

// Standard input as the reader needs it: fread-like reads of whole items, and the error flag.
class inputStream {
public:
  virtual ~inputStream() = default;
  // Reads up to `count` items of `itemSize` bytes; returns the number of whole items read.
  // A partial item at the end of input is consumed and not counted.
  virtual std::size_t read(void* into, std::size_t itemSize, std::size_t count) = 0;
  virtual bool failed() const = 0;
};

// Reads the whole request to the end of input. On error `request` is left partly filled and
// must not be used.
platform::error readRequest(inputStream& input, engineRequest& request, const requestLimits& limits = {});

}  // namespace engine
