#pragma once
// The recording device as the dictation sees it: the system's default microphone through its
// audio service, or a test's stand-in.
#include <functional>
#include <string>

namespace receiving {

// Why a recording stopped.
enum class recordingEnd { released, limit, deviceLost };

struct recorded {
  std::string pcm;   // 16 kHz mono 16-bit little-endian samples, at most 120 s
  bool cut = false;  // the device went away before the recording was stopped
};

class microphone {
public:
  virtual ~microphone() = default;
  // A recording device exists.
  virtual bool present() = 0;
  // Starts recording from the default device; false when it cannot be opened. `endedByItself`
  // is called at most once, on the capture's own thread, when the recording stops without
  // `stop`: 120 s are full, or the device went away. It must only hand the news on.
  virtual bool start(std::function<void(recordingEnd)> endedByItself) = 0;
  // Stops the recording and hands over what it holds; empty when none was running.
  virtual recorded stop() = 0;
};

// The system's default recording device; a host has none.
microphone& systemMicrophone();

}  // namespace receiving
