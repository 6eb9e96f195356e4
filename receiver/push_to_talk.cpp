#include "receiver/push_to_talk.h"

namespace receiving {

talkStep pushToTalk::keyDown(ui::talkMode mode) {
  if (held) return talkStep::none;  // the system's repeat of a held key
  held = true;
  if (!isRecording) {
    isRecording = true;
    return talkStep::start;
  }
  if (mode == ui::talkMode::toggle) {
    isRecording = false;
    return talkStep::stop;
  }
  return talkStep::none;
}

talkStep pushToTalk::keyUp(ui::talkMode mode) {
  held = false;
  if (mode != ui::talkMode::hold || !isRecording) return talkStep::none;
  isRecording = false;
  return talkStep::stop;
}

}  // namespace receiving
