#pragma once
// Dictation with the PC's own microphone: the dictation key's presses and releases start and
// stop recordings, each recording is transcribed and typed on a thread of its own, and the
// outcome is a notice that the window and the notification icon show.
//
// Threads: the key events, the settings and `recordingEnded` come from the UI thread only;
// the capture's thread hands a recording's own end to the UI thread through `postEnded`. The
// notice is also written by the transcription's thread and read by any, under its own lock.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/thread_start.h"
#include "receiver/focus.h"
#include "receiver/microphone.h"
#include "receiver/push_to_talk.h"
#include "receiver/receiver.h"
#include "receiver/refusals.h"
#include "ui/dictation_settings.h"

namespace receiving {

struct dictationParts {
  microphone& mic;
  // Called on the capture's thread when a recording stops by itself; hands `recordingEnded` to
  // the UI thread and returns.
  std::function<void(recordingEnd)> postEnded;
  // Called on any thread after the notice or the recording state changed; must only post.
  std::function<void()> changed;
  platform::threadStarter startThread = platform::startThread;
};

class dictation {
public:
  dictation(receiver& r, dictationParts parts);
  ~dictation();  // waits for a running transcription
  dictation(const dictation&) = delete;
  dictation& operator=(const dictation&) = delete;

  // UI thread.
  void configure(const ui::dictationSettings& chosen) { current = chosen; }
  const ui::dictationSettings& settings() const { return current; }
  void keyDown();
  void keyUp();
  void recordingEnded(recordingEnd why);
  // The key could not be registered: another program holds it. `keyClaimed` after a later
  // registration that succeeded takes that notice back.
  void keyTaken();
  void keyClaimed();
  bool recording() const { return keys.recording(); }
  bool microphonePresent() const { return parts.mic.present(); }

  // Any thread: the latest outcome or the recording hint; empty before the first.
  std::string notice() const;
  // Waits until the running transcription has typed or refused.
  void wait();

private:
  void take(talkStep step);
  void start();
  void stop(recordingEnd why);
  // On the transcription's thread.
  void transcribe(const focus& f, const std::string& pcm, const std::string& speech, const std::string& note);
  std::string endNote(recordingEnd why) const;
  std::string refusalText(refusal why) const;
  void say(std::string text);
  std::string tr(const char* chinese, const char* english) const;
  std::string keyName() const;

  receiver& r;
  dictationParts parts;
  ui::dictationSettings current;
  pushToTalk keys;
  std::optional<focus> captured;  // while recording
  std::thread worker;             // the latest transcription
  std::atomic<bool> working{false};
  mutable std::mutex noticeMu;
  std::string noticeText;  // guarded by `noticeMu`
  bool keyNotice = false;  // the notice says the key is taken; UI thread
};

}  // namespace receiving
