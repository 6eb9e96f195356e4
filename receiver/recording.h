#pragma once
// A recording kept in memory as it arrives: 16 kHz mono 16-bit samples, at most the engine's
// 120 seconds. Nothing is written to disk. Not synchronized: the capture's thread owns it.
#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/limits.h"

namespace receiving {

class recordingBuffer {
public:
  explicit recordingBuffer(std::size_t maxBytes = protocol::receiverLimits::audioBytes) : maxBytes(maxBytes) {}
  // Keeps what fits of `bytes`; true once the recording is full (the rest is dropped).
  bool append(std::string_view bytes);
  bool full() const { return pcm.size() >= maxBytes; }
  // Hands the samples over and starts empty.
  std::string take();

private:
  std::size_t maxBytes;
  std::string pcm;
};

}  // namespace receiving
