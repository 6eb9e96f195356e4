#include "receiver/microphone.h"

namespace receiving {

#ifdef _WIN32
microphone& waveInMicrophone();  // microphone_win32.cpp
#endif

namespace {

#ifndef _WIN32
class noMicrophone final : public microphone {
public:
  bool present() override { return false; }
  bool start(std::function<void(recordingEnd)>) override { return false; }
  recorded stop() override { return {}; }
};
#endif

}  // namespace

microphone& systemMicrophone() {
#ifdef _WIN32
  return waveInMicrophone();
#else
  static noMicrophone none;
  return none;
#endif
}

}  // namespace receiving
