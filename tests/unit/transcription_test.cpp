/*
 * Drives a `modelManager` from a phone request to its reply, with a scripted engine standing in
 * for the real one in all but the last test. A request's base64 `value` goes through `recordingOf`
 * into `transcribe`, whose result `englishReply` or `replyOf` turns into a message. The scripted
 * engine notes what it was handed, so a test can tell a refusal made before the run from a result
 * of the run. Atomic flags let the test thread hold a run open or make it throw while requests
 * wait on other threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <new>
#include <thread>
#include <vector>

#include "allocation_meter.h"
#include "engine_fixture.h"
#include "one_processor.h"
#include "models/manager.h"
#include "models/transcription.h"
#include "platform/base64.h"
#include "receiver/handler.h"
#include "transcription_reply.h"

using models::modelManager;
using models::modelStatus;
using platform::base64Encode;
using protocol::message;

namespace {
using namespace std::chrono_literals;

// A recording of `bytes` bytes whose first sample is loud enough to count as sound.
std::string loud(std::size_t bytes) {
  // All samples are zero but the first: its low byte stays 0 and its high byte is 0x10, so it
  // reads 0x1000, or 4096, far over the limit of 98 for silence.
  std::string pcm(bytes, '\0');
  if (bytes >= 2) pcm[1] = 0x10;
  return pcm;
}

// What the engine runner was handed, and what it answers.
struct fakeEngine {
  // Guards the recorded fields, the run count and the reading of `answer`. The two flags are
  // atomic instead, since a test changes them while a run may be looping on one.
  std::mutex mu;
  std::string language, prompt, audio;
  std::filesystem::path model;
  int runs = 0;
  // The spaces are deliberate: replies are compared with "transcript", so each successful run also
  // shows that the manager trims.
  models::inferenceResult answer{"  transcript  ", {}};
  std::atomic<bool> hold{false};
  std::atomic<bool> outOfMemory{false};  // the run throws std::bad_alloc

  models::inference runner() {
    return [this](const models::context& ctx, const std::filesystem::path& m, const std::string& lang,
                  const std::string& p, const std::string& a) {
      // The manager's own check of a model is answered first, before the flags are looked at. A
      // model therefore becomes ready even while `hold` is set, and the check never adds to
      // `runs`.
      if (lang == models::checkLanguage) return models::inferenceResult{};
      while (hold && !ctx.done()) std::this_thread::sleep_for(2ms);
      // Thrown before anything is recorded, so a run that fails this way leaves `runs` and the
      // noted arguments as they were.
      if (outOfMemory) throw std::bad_alloc();
      std::lock_guard lock(mu);
      ++runs;
      model = m, language = lang, prompt = p, audio = a;
      // A held run that was interrupted also ends here with its normal answer, so an "interrupted"
      // reply must come from the manager's own look at the context.
      return answer;
    };
  }
};

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s) {
  auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the clock, so one that already holds returns true without a
  // sleep, even with a limit of zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

struct transcriptionTest : ::testing::Test {
  const engineFixture& fixture = engineFixture::get();
  scratchFolder dir;
  fakeEngine engine;
  models::modelLimits limits;
  // Declared last so that it is destroyed first: the runner it was given points at `engine`, and
  // its model lies in `dir`.
  std::unique_ptr<modelManager> m;

  // A manager whose fixture model is ready.
  void ready() {
    // The model has to be on disk before `init`, since a manager that finds none refuses
    // recordings with a request to choose one.
    writeWhole(dir / fixture.entries[0].fileName, fixture.model);
    // A second call builds the new manager first, then destroys the old one. `limits` is handed
    // over here, so a test changes it before calling `ready`.
    m = std::make_unique<modelManager>(fixture.entries, engine.runner(), limits);
    m->init(dir.path, [] {});
    ASSERT_TRUE(waitUntil([&] { return m->status().state == models::modelState::ready; }));
  }
  message audio(const std::string& pcm, message extra = {}) {
    // Replaces a "value" already in `extra`; the other keys pass through untouched.
    extra["value"] = base64Encode(pcm);
    return englishReply(m->transcribe(recordingOf(extra)));
  }
};
}  // namespace

// Accepted lengths run from 3200 to 3,840,000 bytes, both included, and must be even because a
// sample takes two bytes. The last case is base64 of the right form, but its 5,120,004 characters
// stand for 3,840,003 bytes, just over the limit.
TEST_F(transcriptionTest, RecordingLengthAndFormat) {
  ready();
  struct {
    std::string value;
    const char* error;
  } cases[] = {
      {base64Encode(loud(3200)), nullptr},
      {base64Encode(loud(3'840'000)), nullptr},
      {base64Encode(loud(3198)), "Invalid recording length or format"},
      {base64Encode(loud(3201)), "Invalid recording length or format"},
      {base64Encode(loud(3'840'002)), "Invalid recording length or format"},
      {base64Encode(loud(3200)) + " ", "Invalid recording length or format"},
      {"not base64!", "Invalid recording length or format"},
      {std::string(5'120'004, 'A'), "Invalid recording length or format"},
  };
  for (const auto& c : cases) {
    auto reply = englishReply(m->transcribe(recordingOf({{"value", c.value}})));
    if (c.error) EXPECT_EQ(reply, (message{{"error", c.error}})) << c.value.size();
    else EXPECT_EQ(reply, (message{{"text", "transcript"}})) << c.value.size();
  }
  // The second case was the last to reach the engine, so finding its audio here also shows that
  // none of the six refused ones did.
  EXPECT_EQ(engine.audio, loud(3'840'000));  // handed over unchanged
  EXPECT_EQ(engine.model, dir / fixture.entries[0].fileName);
}

// This manager has no model, which makes the order of the checks visible: a silent recording is
// told about the silence, a loud one about the model.
TEST_F(transcriptionTest, SilenceIsRefusedBeforeTheModelIsLookedAt) {
  modelManager none(fixture.entries, engine.runner());
  none.init(dir.path, [] {});
  std::string quiet(6400, '\0');
  for (std::size_t i = 0; i < quiet.size(); i += 2) {
    // Alternates -98 and 98, the largest values still taken for silence. Bytes go low first, so
    // -98, or 0xFF9E, is stored as 9E FF.
    std::int16_t sample = (i / 2) % 2 ? 98 : -98;
    quiet[i] = char(sample & 0xFF), quiet[i + 1] = char((sample >> 8) & 0xFF);
  }
  EXPECT_EQ(englishReply(none.transcribe(recordingOf({{"value", base64Encode(quiet)}}))),
            (message{{"error", "No speech detected"}}));
  EXPECT_EQ(englishReply(none.transcribe(recordingOf({{"value", base64Encode(loud(3200))}}))),
            (message{{"error", "Choose and download a Whisper model on Windows first"}}));
  // Sound begins at a magnitude of 99 in either direction. The explicit length of 2 matters for
  // the last string, whose second byte is zero and would otherwise end it.
  EXPECT_TRUE(models::hasSound(std::string("\x9d\xff", 2)));   // -99
  EXPECT_FALSE(models::hasSound(std::string("\x9e\xff", 2)));  // -98
  EXPECT_TRUE(models::hasSound(std::string("\x63\x00", 2)));   // 99
}

// `speechLang` decides when it is exactly "en" or "zh"; otherwise `lang` does, where "en" or a tag
// such as "en-GB" gives English and the rest give Chinese. A bare prefix is not enough, as
// "english" shows.
TEST_F(transcriptionTest, SpeechLanguage) {
  struct {
    message request;
    const char* language;
  } cases[] = {
      {{{"speechLang", "en"}, {"lang", "zh"}}, "en"},
      {{{"speechLang", "zh"}, {"lang", "en-US"}}, "zh"},
      {{{"speechLang", "ZH"}, {"lang", "en-GB"}}, "en"},  // upper case is ignored
      {{{"lang", "en-GB"}}, "en"},
      {{{"lang", "en"}}, "en"},
      {{{"lang", "EN"}}, "zh"},
      {{{"lang", "ja"}}, "zh"},
      {{{"lang", "english"}}, "zh"},
      {{}, "zh"},
  };
  for (const auto& c : cases) EXPECT_EQ(models::engineLanguage(recordingOf(c.request).spoken), c.language);
  ready();
  audio(loud(3200), {{"lang", "en-GB"}});
  EXPECT_EQ(engine.language, "en");
}

// A hint that breaks a rule is dropped whole rather than cut or cleaned, and the recording is
// still transcribed, with an empty prompt.
TEST_F(transcriptionTest, VocabularyHint) {
  struct {
    std::string in, out;
  } cases[] = {
      {"  Tallowick, Zürich  ", "Tallowick, Zürich"},
      {std::string(200, 'a'), std::string(200, 'a')},
      {std::string(201, 'a'), ""},
      {std::string(198, 'a') + "  ", std::string(198, 'a')},  // measured before trimming
      {"two\nlines", ""},
      {"tab\there", ""},
      {"a <|en|> b", ""},
      {"a\xE2\x80\xA8"
       "b",
       ""},  // line separator
      {"a\xC2\x85"
       "b",
       ""},  // C1 control
      {"bad \xFF utf8", ""},
      {"\xE3\x80\x80全角\xE3\x80\x80", "全角"},  // ideographic spaces trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(models::vocabularyHint(c.in), c.out) << c.in;
  ready();
  audio(loud(3200), {{"vocabulary", "x\ny"}});
  EXPECT_EQ(engine.prompt, "");
  audio(loud(3200), {{"vocabulary", " Tallowick "}});
  EXPECT_EQ(engine.prompt, "Tallowick");
  // A vocabulary far over its limit is judged by its size, never copied whole.
  const message request{{"value", base64Encode(loud(3200))}, {"vocabulary", std::string(4'000'000, 'a')}};
  // Started after the request is built, so the request's own four million characters stay out of
  // the measurement while `recordingOf` and `transcribe` are inside it.
  allocationMeter meter;
  m->transcribe(recordingOf(request));
  EXPECT_LT(meter.peak(), 1'000'000u);
  // The run before left "Tallowick" here, so an empty prompt proves that this recording did reach
  // the engine, without its hint.
  EXPECT_EQ(engine.prompt, "");
}

// The limit of 16,000 applies after trimming: the fifth answer is 16,002 bytes long and passes
// once its space and newline are gone. An engine error outweighs any text beside it, and its
// reason stays out of the reply.
TEST_F(transcriptionTest, TranscriptChecks) {
  ready();
  struct {
    models::inferenceResult answer;
    message reply;
  } cases[] = {
      {{" \n\t\xE3\x80\x80 ", {}}, {{"error", "No valid transcript"}}},
      {{"", {}}, {{"error", "No valid transcript"}}},
      {{"bad \xC3", {}}, {{"error", "No valid transcript"}}},
      {{std::string(16'001, 'a'), {}}, {{"error", "No valid transcript"}}},
      {{" " + std::string(16'000, 'a') + "\n", {}}, {{"text", std::string(16'000, 'a')}}},
      {{"text", platform::error::of("exit status 3")},
       {{"error", "Transcription failed. Check the model or use phone dictation."}}},
  };
  for (const auto& c : cases) {
    engine.answer = c.answer;
    EXPECT_EQ(audio(loud(3200)), c.reply);
    // A bad answer is the recording's failure, not the model's, so the manager must be ready for
    // the next request.
    EXPECT_EQ(m->status(), (modelStatus{models::modelState::ready, 100}));
  }
}

TEST_F(transcriptionTest, BusyDuringTheRunWithStatusAndASecondRequestRefused) {
  ready();
  EXPECT_EQ(receiving::statusReply("Notepad", m->modelUsable()), (message{{"platform", "windows"},
                                                                          {"submit", "0"},
                                                                          {"whisperEngine", "whisper.cpp"},
                                                                          {"app", "Notepad"},
                                                                          {"whisper", "1"}}));
  // Set before the request starts; otherwise the run could finish before the busy state is seen.
  engine.hold = true;
  message first;
  // `transcribe` returns only when the run has ended, so the first request needs its own thread
  // while this one asks questions.
  std::thread request([&] { first = audio(loud(3200)); });
  ASSERT_TRUE(waitUntil([&] { return m->status() == modelStatus{models::modelState::busy, 100}; }));
  // Busy still counts as usable: a model at work is installed, unlike one still downloading.
  EXPECT_TRUE(m->modelUsable());
  EXPECT_EQ(audio(loud(3200)), (message{{"error", "Already transcribing another recording"}}));
  EXPECT_EQ(m->remove().text, "model not idle");
  // Released before the join, which would otherwise last until the run's deadline.
  engine.hold = false;
  request.join();
  EXPECT_EQ(first, (message{{"text", "transcript"}}));
  // Only the first request ran; the second was refused outright, not queued behind it.
  EXPECT_EQ(engine.runs, 1);
}

TEST_F(transcriptionTest, DeadlineAndCloseInterruptTheRun) {
  limits.transcription = 200ms;
  ready();
  engine.hold = true;
  EXPECT_EQ(audio(loud(3200)),
            (message{{"error", "Transcription interrupted or timed out. Try a shorter recording."}}));
  EXPECT_EQ(m->status(), (modelStatus{models::modelState::ready, 100}));

  // Long enough that `close`, not the deadline, ends the second run. `hold` is still set from the
  // first half.
  limits.transcription = 60s;
  ready();
  message reply;
  std::thread request([&] { reply = audio(loud(3200)); });
  ASSERT_TRUE(waitUntil([&] { return m->status().state == models::modelState::busy; }));
  m->close();  // returns only once the transcription has ended
  EXPECT_EQ(m->status().state, models::modelState::ready);
  request.join();  // the reply is stored by the request thread after the manager lets go
  EXPECT_EQ(reply, (message{{"error", "Transcription interrupted or timed out. Try a shorter recording."}}));
  // After `close` a recording is refused as if no model were chosen, although the status just read
  // was ready.
  EXPECT_EQ(audio(loud(3200)), (message{{"error", "Choose and download a Whisper model on Windows first"}}));
}

TEST_F(transcriptionTest, ARunThatRunsOutOfMemoryFailsWithItsReasonAndLeavesTheManagerReadyAndClosable) {
  ready();
  engine.outOfMemory = true;
  EXPECT_EQ(audio(loud(3200)), (message{{"error", "Transcription failed. Check the model or use phone dictation."}}));
  EXPECT_EQ(m->status(), (modelStatus{models::modelState::ready, 100}));
  engine.outOfMemory = false;
  EXPECT_EQ(audio(loud(3200)), (message{{"text", "transcript"}}));
  // Run on another thread so that a `close` that does not return shows up as a failed expectation
  // after ten seconds.
  auto closing = std::async(std::launch::async, [&] { m->close(); });
  EXPECT_EQ(closing.wait_for(10s), std::future_status::ready) << "close waits for a transcription that has ended";
}

// The refusal builder is the caller's and may take locks of its own: a refusal is built once the
// manager's lock is free, which another thread's status query shows.
TEST_F(transcriptionTest, RefusalsAreBuiltWithTheManagersLockFree) {
  // The destructor of a future from `std::async` waits for its task. Were it local to the builder,
  // a refusal built under the lock would wait for a status query that itself waits for that lock.
  std::vector<std::future<modelStatus>> probes;  // outlive the refusal that started them
  std::vector<bool> lockFree;
  auto probingRefusal = [&](const std::string&, const std::string& english) {
    probes.push_back(std::async(std::launch::async, [manager = m.get()] { return manager->status(); }));
    // True when the other thread got its status while this refusal was still being built; a held
    // lock would use up the two seconds.
    lockFree.push_back(probes.back().wait_for(2s) == std::future_status::ready);
    return message{{"error", english}};
  };
  const message request{{"op", "audio"}, {"value", base64Encode(loud(3200))}};
  m = std::make_unique<modelManager>(fixture.entries, engine.runner(), limits);
  m->init(dir.path, [] {});  // no model
  EXPECT_EQ(replyOf(m->transcribe(recordingOf(request)), probingRefusal),
            (message{{"error", "Choose and download a Whisper model on Windows first"}}));
  // The probes hold a bare pointer to this manager, so they must finish before `ready` replaces
  // it.
  for (auto& probe : probes) probe.wait();

  ready();
  engine.hold = true;
  std::thread first([&] { audio(loud(3200)); });
  ASSERT_TRUE(waitUntil([&] { return m->status().state == models::modelState::busy; }));
  EXPECT_EQ(replyOf(m->transcribe(recordingOf(request)), probingRefusal),
            (message{{"error", "Already transcribing another recording"}}));
  engine.hold = false;
  first.join();
  for (auto& probe : probes) probe.wait();
  // Two entries, so each refusal was built exactly once.
  EXPECT_EQ(lockFree, (std::vector<bool>{true, true}));
}

TEST_F(transcriptionTest, StatusSaysNoWhisperWhileDownloading) {
  modelManager downloading(fixture.entries, engine.runner(), {},
                           [](models::downloadSink& sink, const models::context& ctx, const std::string&,
                              const std::filesystem::path&, std::int64_t, bool) {
                             // Reports one percent and then stays in the download until the
                             // context ends or a minute passes, which keeps the state steady for
                             // the check. Nothing is fetched.
                             sink.progress([] { return 1; });
                             ctx.waitFor(60s);
                             return platform::error::of("cancelled");
                           });
  downloading.init(dir.path, [] {});
  downloading.install(fixture.entries[0], models::downloadFrom{"https://127.0.0.1/x"});
  ASSERT_TRUE(waitUntil([&] { return downloading.status().percent == 1; }));
  EXPECT_FALSE(downloading.modelUsable());
}

TEST_F(transcriptionTest, TheRealHostEngineTranscribesTheFixtureRecording) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "decoding with the instrumented engine is too slow; the plain host build runs this";
#endif
  writeWhole(dir / fixture.entries[0].fileName, fixture.model);
  onOneProcessor pin;
  modelManager real(fixture.entries, fixture.launcher());
  real.init(dir.path, [] {});
  ASSERT_TRUE(waitUntil([&] { return real.status().state == models::modelState::ready; }))
      << models::failureName(real.failureReason());
  // The shortest recording accepted: the engine pads it so that the library decodes it.
  auto reply =
      englishReply(real.transcribe(recordingOf({{"value", base64Encode(fixture.pcm(0.1))}, {"speechLang", "en"}})));
  // On failure the message shows the reply's first value, normally the error text. The words
  // themselves are not compared, only that there are some.
  ASSERT_EQ(reply.count("text"), 1u) << reply.begin()->second;
  EXPECT_FALSE(reply.at("text").empty());
  EXPECT_EQ(englishReply(real.transcribe(recordingOf({{"value", base64Encode(fixture.pcm(2, true))}}))),
            (message{{"error", "No speech detected"}}));
}
