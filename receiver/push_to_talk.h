#pragma once
// When the dictation key starts and stops a recording. Held mode records while the key is down;
// toggle mode starts on one press and stops on the next. The system repeats a held key's
// key-down, so a press counts only after a release. Not synchronized: the UI thread owns it.
#include "ui/dictation_settings.h"

namespace receiving {

enum class talkStep { none, start, stop };

class pushToTalk {
public:
  talkStep keyDown(ui::talkMode mode);
  talkStep keyUp(ui::talkMode mode);
  // The recording ended or never began (the limit, a lost device, a refused start): nothing
  // records now, and in held mode the key must be released and pressed again.
  void ended() { isRecording = false; }
  bool recording() const { return isRecording; }

private:
  bool held = false;  // the key is down, as far as its key-down and key-up events tell
  bool isRecording = false;
};

}  // namespace receiving
