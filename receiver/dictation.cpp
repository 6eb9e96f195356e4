/*
 * Turns key events into microphone recordings, and each recording into typed text and a notice. A
 * key event goes through `take` to `start`, which checks microphone, model and focus before it
 * records, or to `stop`, which hands the audio to a worker thread that runs `transcribe`.
 * `captured` marks a running recording and `working` a running transcription. Progress and
 * refusals reach the user through `say`.
 */
#include "receiver/dictation.h"

#include <utility>

#include "language/localization.h"
#include "receiver/dictation_typing.h"
#include "receiver/handler.h"

namespace receiving {

dictation::dictation(receiver& r, dictationParts parts) : r(r), parts(std::move(parts)) {}

// The worker's body holds `this`, so it is joined before the members go.
dictation::~dictation() {
  if (captured) parts.mic.stop();
  wait();
}

void dictation::wait() {
  if (worker.joinable()) worker.join();
}

std::string dictation::notice() const {
  std::lock_guard<std::mutex> lock(noticeMu);
  return noticeText;
}

void dictation::say(std::string text) {
  {
    // The lock ends before `changed` runs, so a callback that calls `notice` at once does not
    // deadlock.
    std::lock_guard<std::mutex> lock(noticeMu);
    noticeText = std::move(text);
  }
  if (parts.changed) parts.changed();
}

std::string dictation::tr(const char* chinese, const char* english) const {
  return language::localized(r.uiLanguage, chinese, english, r.script);
}

std::string dictation::keyName() const {
  const auto choice = ui::hotkeyNamed(current.hotkey);
  return choice ? std::string(choice->name) : std::string();
}

void dictation::take(talkStep step) {
  if (step == talkStep::start) start();
  if (step == talkStep::stop) stop(recordingEnd::released);
}

void dictation::keyDown() { take(keys.keyDown(current.mode)); }

void dictation::keyUp() { take(keys.keyUp(current.mode)); }

void dictation::recordingEnded(recordingEnd why) {
  if (!captured) return;  // the key stopped it first
  keys.ended();
  stop(why);
}

void dictation::keyClaimed() {
  if (keyNotice) say({});
  keyNotice = false;
}

void dictation::keyTaken() {
  keyNotice = true;
  say(withName(tr("%s 已被其他程序占用，请在托盘菜单中另选按键。",
                  "%s is used by another program. Choose another key in the tray menu."),
               keyName()));
}

void dictation::start() {
  // From here the notice belongs to the recording, and a later `keyClaimed` must not wipe it.
  keyNotice = false;
  if (!parts.mic.present()) {
    // The key logic has already answered with a start, so each way out without a recording has to
    // tell it that the recording is over.
    keys.ended();
    say(tr("未找到麦克风。", "No microphone found."));
    return;
  }
  // Without a usable model nothing could come of the recording: say so before the user speaks.
  if (!r.transcription.modelUsable()) {
    keys.ended();
    say(refusalText(refusal::noModel));
    return;
  }
  dictationCapture at = captureForDictation(r, r.uiLanguage);
  if (!at.f) {
    keys.ended();
    say(at.refusal);
    return;
  }
  if (!parts.mic.start(parts.postEnded)) {
    keys.ended();
    say(tr("无法打开麦克风，请检查麦克风的隐私设置。", "Could not open the microphone. Check its privacy settings."));
    return;
  }
  captured = at.f;
  say(withName(current.mode == ui::talkMode::hold
                   ? tr("正在录音… 松开 %s 结束。", "Recording… release %s to stop.")
                   : tr("正在录音… 再按 %s 结束。", "Recording… press %s again to stop."),
               keyName()));
}

// What the notice says before the outcome when the recording did not end by the key.
std::string dictation::endNote(recordingEnd why) const {
  if (why == recordingEnd::limit) return tr("录音已达 120 秒上限。", "Recording stopped at 120 seconds.") + " ";
  if (why == recordingEnd::deviceLost)
    return tr("麦克风已断开，录音被截断。", "The microphone was disconnected, so the recording was cut.") + " ";
  return {};
}

// The text a phone's "audio" request would get for `refusal`.
std::string dictation::refusalText(refusal why) const {
  return refusalTextFor(r.uiLanguage, r.uiLanguage, why, r.script);
}

void dictation::stop(recordingEnd why) {
  recorded got = parts.mic.stop();
  const focus f = *captured;
  captured.reset();
  // A cut recording is reported as a lost device even when the key ended it.
  const std::string note = endNote(got.cut ? recordingEnd::deviceLost : why);
  // A recording made during a transcription is dropped, not queued.
  if (working) {
    say(note + refusalText(refusal::alreadyTranscribing));
    return;
  }
  // A finished worker stays joinable, and a joinable `std::thread` must not be assigned over.
  wait();
  say(note + tr("转写中…", "Transcribing…"));
  // Set before the thread starts: set afterwards, it could overwrite the worker's own reset and
  // leave every later recording refused.
  working = true;
  // The language is chosen here because `current` belongs to the UI thread.
  std::function<void()> body = [this, f, pcm = std::move(got.pcm), note,
                                speech = speechLanguageFor(current, r.uiLanguage)] {
    transcribe(f, pcm, speech, note);
  };
  if (!parts.startThread(worker, std::move(body))) {
    working = false;
    say(note + refusalText(refusal::engineFailed));
  }
}

void dictation::transcribe(const focus& f, const std::string& pcm, const std::string& speech, const std::string& note) {
  std::string outcome = dictateRecording(r, f, pcm, speech, r.uiLanguage);
  working = false;
  say(note + outcome);
}

}  // namespace receiving
