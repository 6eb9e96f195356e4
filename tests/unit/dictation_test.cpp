#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "fake_desktop.h"
#include "gate_access.h"
#include "language/localization.h"
#include "platform/base64.h"
#include "receiver/dictation.h"
#include "receiver/push_to_talk.h"
#include "receiver/recording.h"
#include "receiver/state_view.h"
#include "scratch_folder.h"
#include "ui/dictation_settings.h"
#include "ui/tray.h"

using protocol::message;
using receiving::dictation;
using receiving::pushToTalk;
using receiving::recordingEnd;
using receiving::talkStep;
using ui::talkMode;

namespace {

// Key events in order ('d' down, 'u' up) and the step each must give.
struct keyCase {
  talkMode mode;
  const char* events;
  std::vector<talkStep> steps;
};

TEST(pushToTalkKeys, startAndStopByMode) {
  const talkStep s = talkStep::start, x = talkStep::stop, n = talkStep::none;
  const keyCase cases[] = {
      {talkMode::hold, "du", {s, x}},
      {talkMode::hold, "dddu", {s, n, n, x}},  // the held key's repeats
      {talkMode::hold, "udu", {n, s, x}},      // a release without a press
      {talkMode::toggle, "dudu", {s, n, x, n}},
      {talkMode::toggle,
       "ddddu"
       "du",
       {s, n, n, n, n, x, n}},  // held on: repeats never stop it
  };
  for (const keyCase& c : cases) {
    pushToTalk keys;
    std::vector<talkStep> got;
    for (const char* e = c.events; *e; ++e) got.push_back(*e == 'd' ? keys.keyDown(c.mode) : keys.keyUp(c.mode));
    EXPECT_EQ(got, c.steps) << c.events << (c.mode == talkMode::hold ? " hold" : " toggle");
  }
}

TEST(pushToTalkKeys, aRecordingThatEndedByItselfWaitsForTheNextPress) {
  pushToTalk keys;
  EXPECT_EQ(keys.keyDown(talkMode::hold), talkStep::start);
  keys.ended();  // 120 s full while the key is still held
  EXPECT_EQ(keys.keyDown(talkMode::hold), talkStep::none);
  EXPECT_EQ(keys.keyUp(talkMode::hold), talkStep::none);
  EXPECT_EQ(keys.keyDown(talkMode::hold), talkStep::start);
  EXPECT_TRUE(keys.recording());
}

TEST(recordingLimit, keepsWholeSamplesUpToTheLimit) {
  receiving::recordingBuffer buffer(10);
  EXPECT_FALSE(buffer.append("abcd"));
  EXPECT_FALSE(buffer.append("ef"));
  EXPECT_TRUE(buffer.append("ghijkl"));  // only "ghij" fits
  EXPECT_TRUE(buffer.append("zz"));
  EXPECT_EQ(buffer.take(), "abcdefghij");
  EXPECT_FALSE(buffer.full());
  static_assert(protocol::receiverLimits::audioBytes == 3'840'000);
}

TEST(dictationSettingsFile, readsWhatItWritesAndKeepsDefaultsForTheRest) {
  ui::dictationSettings chosen{"pause", talkMode::toggle, "zh"};
  EXPECT_EQ(ui::parseDictationSettings(ui::formatDictationSettings(chosen)), chosen);
  EXPECT_EQ(ui::parseDictationSettings("hotkey=off\r\nmode=toggle\r\n"),
            (ui::dictationSettings{"off", talkMode::toggle, ""}));
  const ui::dictationSettings defaults;
  for (const char* bad : {"", "hotkey=ctrl+q\nmode=sometimes\nspeech=de", "\n=\nhotkey\nspeech=EN", "\xff\xfe"})
    EXPECT_EQ(ui::parseDictationSettings(bad), defaults) << bad;
  EXPECT_EQ(defaults.hotkey, "ctrl+alt+space");
}

TEST(dictationSettingsFile, aHoldEndsWithTheKeyOrOneOfItsModifiers) {
  const ui::hotkeyChoice ctrlAltSpace = ui::hotkeyChoices[0], pause = ui::hotkeyChoices[3];
  for (unsigned vk : {0x20u, 0x11u, 0xA2u, 0xA3u, 0x12u, 0xA4u, 0xA5u})
    EXPECT_TRUE(ui::releasesHotkey(ctrlAltSpace, vk)) << vk;
  for (unsigned vk : {0x10u, 0xA0u, 0x5Bu, 0x4Du}) EXPECT_FALSE(ui::releasesHotkey(ctrlAltSpace, vk)) << vk;
  EXPECT_TRUE(ui::releasesHotkey(pause, 0x13));
  EXPECT_FALSE(ui::releasesHotkey(pause, 0x11));
}

TEST(dictationSettingsFile, speechFollowsTheUiLanguageUntilChosen) {
  EXPECT_EQ(ui::speechLanguageFor({}, "zh-Hant"), "zh");
  EXPECT_EQ(ui::speechLanguageFor({}, "zh"), "zh");
  EXPECT_EQ(ui::speechLanguageFor({}, "de"), "en");
  EXPECT_EQ(ui::speechLanguageFor({"off", talkMode::hold, "zh"}, "en"), "zh");
}

TEST(dictationMenu, withoutAMicrophoneTheItemIsDisabledWithItsReason) {
  ui::trayMenuItem none = ui::dictationMenu("en", {}, "en", false);
  EXPECT_FALSE(none.enabled);
  EXPECT_TRUE(none.submenu.empty());
  EXPECT_EQ(none.text, "Microphone dictation: no microphone found");

  ui::trayMenuItem menu = ui::dictationMenu("en", {"pause", talkMode::toggle, ""}, "zh", true);
  EXPECT_TRUE(menu.enabled);
  std::vector<std::string> checked;
  for (const ui::trayMenuItem& item : menu.submenu)
    if (item.checked) checked.push_back(item.text);
  EXPECT_EQ(checked,
            (std::vector<std::string>{"Pause", "Press once to start, again to stop", "Speech: Chinese (Mandarin)"}));
}

TEST(dictationMenu, commandsChangeTheSettings) {
  ui::dictationSettings s;
  EXPECT_TRUE(ui::chooseDictation(s, ui::cmdHotkeyFirst + 2));
  EXPECT_EQ(s.hotkey, "ctrl+alt+m");
  EXPECT_TRUE(ui::chooseDictation(s, ui::cmdHotkeyOff));
  EXPECT_EQ(s.hotkey, "off");
  EXPECT_TRUE(ui::chooseDictation(s, ui::cmdPressToTalk));
  EXPECT_EQ(s.mode, talkMode::toggle);
  EXPECT_TRUE(ui::chooseDictation(s, ui::cmdSpeechChinese));
  EXPECT_EQ(s.speech, "zh");
  const ui::dictationSettings before = s;
  EXPECT_FALSE(ui::chooseDictation(s, ui::cmdHotkeyFirst + static_cast<int>(ui::hotkeyChoices.size())));
  EXPECT_FALSE(ui::chooseDictation(s, ui::cmdExit));
  EXPECT_EQ(s, before);
}

class fakeMicrophone : public receiving::microphone {
public:
  bool isPresent = true;
  bool opens = true;
  bool running = false;
  int starts = 0;
  std::function<void(recordingEnd)> endedByItself;
  receiving::recorded next{std::string(6400, '\x40'), false};

  bool present() override { return isPresent; }
  bool start(std::function<void(recordingEnd)> ended) override {
    ++starts;
    if (!opens) return false;
    running = true;
    endedByItself = std::move(ended);
    return true;
  }
  receiving::recorded stop() override {
    if (!running) return {};
    running = false;
    return next;
  }
  // The capture's own end: the controller hears of it through its `postEnded`.
  void endByItself(recordingEnd why) { endedByItself(why); }
};

// Answers with `transcript`; can hold the engine run until released.
class fakeTranscriber : public models::transcriptionService {
public:
  std::string transcript = "hello world";
  std::vector<protocol::recording> requests;
  std::function<void()> during;
  models::transcriptionOutcome transcribe(const protocol::recording& audio) override {
    requests.push_back(audio);
    if (during) during();
    return {models::transcriptionResult::transcribed, transcript};
  }
  bool modelUsable() override { return true; }
};

// A model manager with no model, whose "status" claims one: its own checks of a recording
// (length, silence) answer before its state does.
class modelChecks : public models::transcriptionService {
public:
  explicit modelChecks(models::modelManager& manager) : manager(manager) {}
  models::transcriptionOutcome transcribe(const protocol::recording& audio) override {
    return manager.transcribe(audio);
  }
  bool modelUsable() override { return true; }

private:
  models::modelManager& manager;
};

class micDictation : public ::testing::Test {
protected:
  fakeDesktop desktop;
  fakeTranscriber transcription;
  fakeMicrophone mic;
  receiving::receiver r{{&transcription, &desktop, &desktop}};
  // Without local transcription parts: the receiver's own model manager answers, which has no model.
  receiving::receiver ownModels{{nullptr, &desktop, &desktop}};
  modelChecks checks{ownModels.models};
  receiving::receiver checkedModels{{&checks, &desktop, &desktop}};
  std::vector<recordingEnd> posted;
  int changes = 0;


  receiving::dictationParts parts() {
    return {mic, [this](recordingEnd why) { posted.push_back(why); }, [this] { ++changes; }};
  }
  std::string notepadTyped() const {
    std::u16string t = desktop.typed();
    return std::string(t.begin(), t.end());
  }
};

TEST_F(micDictation, holdRecordsFromPressToReleaseAndTypesIntoTheCapturedField) {
  dictation d(r, parts());
  d.keyDown();
  ASSERT_TRUE(d.recording());
  EXPECT_EQ(d.notice(), "Recording… release Ctrl+Alt+Space to stop.");
  d.keyDown();  // repeat
  EXPECT_EQ(mic.starts, 1);
  d.keyUp();
  d.wait();
  EXPECT_FALSE(mic.running);
  EXPECT_EQ(notepadTyped(), "hello world");
  EXPECT_EQ(d.notice(), "Typed into notepad.");
  ASSERT_EQ(transcription.requests.size(), 1u);
  const protocol::recording& request = transcription.requests[0];
  EXPECT_EQ(request.stated, protocol::speechLanguage::english);
  EXPECT_EQ(request.samples, mic.next.pcm);
  EXPECT_GE(changes, 3);
}

TEST_F(micDictation, toggleStopsOnTheSecondPress) {
  dictation d(r, parts());
  d.configure({"pause", talkMode::toggle, ""});
  d.keyDown();
  d.keyUp();
  EXPECT_TRUE(d.recording());
  EXPECT_EQ(d.notice(), "Recording… press Pause again to stop.");
  d.keyDown();
  d.wait();
  EXPECT_FALSE(d.recording());
  EXPECT_EQ(notepadTyped(), "hello world");
}

TEST_F(micDictation, nothingIsRecordedWithoutARegularFieldOrMicrophone) {
  struct refusedStart {
    const char* what;
    std::function<void()> arrange;
    const char* notice;
  };
  const refusedStart cases[] = {
      {"password box", [&] { desktop.facts.style |= 0x20; }, "Focus a regular input field"},
      {"paused", [&] { setPaused(r, true); }, "Input paused"},
      {"no device", [&] { mic.isPresent = false; }, "No microphone found."},
      {"device refused", [&] { mic.opens = false; }, "Could not open the microphone. Check its privacy settings."},
  };
  for (const refusedStart& c : cases) {
    desktop.focusNotepad();
    setPaused(r, false);
    mic = fakeMicrophone{};
    c.arrange();
    dictation d(r, parts());
    d.keyDown();
    EXPECT_FALSE(d.recording()) << c.what;
    EXPECT_FALSE(mic.running) << c.what;
    EXPECT_EQ(d.notice(), c.notice) << c.what;
    d.keyUp();
    d.wait();
    EXPECT_TRUE(transcription.requests.empty()) << c.what;
  }
  EXPECT_TRUE(desktop.batches.empty());
}

TEST_F(micDictation, aTranscriptIsTypedOnlyIntoTheFieldCapturedAtKeyDown) {
  struct moved {
    const char* what;
    std::function<void()> meanwhile;
    const char* notice;
  };
  const moved cases[] = {
      {"other field", [&] { desktop.focusNotepad(0x201); }, "Focus changed. Insert manually."},
      {"other window", [&] { desktop.facts.window = desktop.facts.activeWindow = 0x300; },
       "Focus changed. Insert manually."},
      {"password box", [&] { desktop.facts.style |= 0x20; }, "Focus a regular input field"},
      {"paused", [&] { setPaused(r, true); }, "Input paused"},
  };
  for (const moved& c : cases) {
    desktop.focusNotepad();
    setPaused(r, false);
    dictation d(r, parts());
    d.keyDown();
    transcription.during = c.meanwhile;
    d.keyUp();
    d.wait();
    transcription.during = nullptr;
    EXPECT_EQ(d.notice(), c.notice) << c.what;
  }
  EXPECT_TRUE(desktop.batches.empty());
}

TEST_F(micDictation, aRecordingThatStopsByItselfIsStillTranscribedAndSaysWhy) {
  dictation d(r, parts());
  d.keyDown();
  mic.endByItself(recordingEnd::limit);
  ASSERT_EQ(posted, (std::vector<recordingEnd>{recordingEnd::limit}));
  d.recordingEnded(recordingEnd::limit);  // as the UI thread gets it
  d.wait();
  EXPECT_EQ(d.notice(), "Recording stopped at 120 seconds. Typed into notepad.");
  d.keyUp();  // the key held past the limit starts nothing
  EXPECT_EQ(transcription.requests.size(), 1u);

  d.keyDown();
  mic.next.cut = true;  // the device went away; the release came before the capture's news
  d.keyUp();
  d.recordingEnded(recordingEnd::deviceLost);
  d.wait();
  EXPECT_EQ(d.notice(), "The microphone was disconnected, so the recording was cut. Typed into notepad.");
  EXPECT_EQ(transcription.requests.size(), 2u);
  EXPECT_EQ(notepadTyped(), "hello worldhello world");
}

TEST_F(micDictation, refusalsAreThePhoneRecordingsOwn) {
  struct recording {
    const char* what;
    std::string pcm;
    const char* notice;
  };
  const recording cases[] = {
      {"under 0.1 s", std::string(3198, '\x40'), "Invalid recording length or format"},
      {"silent", std::string(6400, '\0'), "No speech detected"},
      {"no model", std::string(6400, '\x40'), "Choose and download a Whisper model on Windows first"},
  };
  for (const recording& c : cases) {
    mic.next.pcm = c.pcm;
    dictation d(checkedModels, parts());
    d.keyDown();
    d.keyUp();
    d.wait();
    EXPECT_EQ(d.notice(), c.notice) << c.what;
  }
  EXPECT_TRUE(desktop.batches.empty());
  // A model manager that says it has no model refuses at the key's press, before any recording.
  mic = fakeMicrophone{};
  dictation d(ownModels, parts());
  d.keyDown();
  EXPECT_FALSE(d.recording());
  EXPECT_EQ(mic.starts, 0);
  EXPECT_EQ(d.notice(), "Choose and download a Whisper model on Windows first");
}

TEST_F(micDictation, aSecondRecordingWhileTheFirstIsTranscribedIsRefused) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false, inside = false;
  transcription.during = [&] {
    std::unique_lock<std::mutex> lock(m);
    inside = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  };
  dictation d(r, parts());
  d.keyDown();
  d.keyUp();
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return inside; });
  }
  d.keyDown();
  d.keyUp();
  EXPECT_EQ(d.notice(), "Already transcribing another recording");
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  d.wait();
  EXPECT_EQ(d.notice(), "Typed into notepad.");
  EXPECT_EQ(transcription.requests.size(), 1u);
}

TEST_F(micDictation, mandarinFollowsTheUiLanguagesScript) {
  r.uiLanguage = "zh-Hant";
  transcription.transcript = "汉字";
  dictation d(r, parts());
  d.keyDown();
  d.keyUp();
  d.wait();
  EXPECT_EQ(transcription.requests.at(0).stated, protocol::speechLanguage::chinese);
  EXPECT_EQ(desktop.typed(), u"漢字");
}

TEST_F(micDictation, aThreadThatCannotStartLeavesNoRecordingBehind) {
  receiving::dictationParts p = parts();
  p.startThread = [](std::thread&, std::function<void()>) { return false; };
  dictation d(r, p);
  d.keyDown();
  d.keyUp();
  EXPECT_EQ(d.notice(), "Transcription failed. Check the model or use phone dictation.");
  EXPECT_FALSE(d.recording());
  d.keyDown();
  EXPECT_TRUE(d.recording());
}

}  // namespace

namespace {

TEST(dictationSettingsStored, aChoiceIsWrittenWholeAndReadAtTheNextStart) {
  scratchFolder folder;
  const std::filesystem::path file = folder / "dictation.txt";
  fakeMicrophone mic;
  receiving::receiver r;
  const ui::dictationSettings chosen{"ctrl+alt+m", talkMode::toggle, "zh"};
  {
    dictation d(r, {mic, nullptr, nullptr});
    receiving::stateView view(r);
    view.attachDictation(d, file);  // nothing stored yet: the defaults
    EXPECT_EQ(view.dictationChoice(), ui::dictationSettings{});
    EXPECT_TRUE(view.chooseDictation(chosen));
    EXPECT_EQ(d.settings(), chosen);
    EXPECT_FALSE(std::filesystem::exists(folder / "dictation.txt.new"));
  }
  dictation again(r, {mic, nullptr, nullptr});
  receiving::stateView view(r);
  view.attachDictation(again, file);
  EXPECT_EQ(view.dictationChoice(), chosen);

  receiving::stateView unwritable(r);
  unwritable.attachDictation(again, folder / "missing" / "dictation.txt");
  EXPECT_FALSE(unwritable.chooseDictation(chosen));
}

}  // namespace

namespace {

TEST_F(micDictation, aTakenKeysNoticeGoesOnceAKeyIsClaimedButAnOutcomeStays) {
  dictation d(r, parts());
  d.keyTaken();
  EXPECT_EQ(d.notice(), "Ctrl+Alt+Space is used by another program. Choose another key in the tray menu.");
  d.keyClaimed();
  EXPECT_EQ(d.notice(), "");
  d.keyDown();
  d.keyUp();
  d.wait();
  d.keyClaimed();
  EXPECT_EQ(d.notice(), "Typed into notepad.");
}

}  // namespace
