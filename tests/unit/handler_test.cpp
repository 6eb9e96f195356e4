/*
 * Drives the receiver's request handling from a parsed message to its reply, with a scripted
 * desktop, clock and transcriber in place of the real services. The fixture's requests go through
 * `handle`, which checks the key and the pause flag; later tests call `dispatch`, the capture
 * tokens and the connection check directly. A `begin` request captures the focused field under a
 * token, and a later `text` request spends that token. The tests share the receiver's gate, which
 * guards the key, the pause flag and the tokens, and its `lastSeen` time.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "allocation_meter.h"
#include "fake_desktop.h"
#include "gate_access.h"
#include "language/localization.h"
#include "receiver/handler.h"
#include "receiver/pairing.h"
#include "scratch_folder.h"

using protocol::keyBytes;
using protocol::message;
using receiving::checkConnection;
using receiving::dispatch;
using receiving::focus;
using receiving::handle;
using receiving::target;

namespace {

using namespace std::chrono_literals;

class fakeClock : public receiving::handlerClock {
public:
  std::int64_t unix = 1'800'000'000;
  std::chrono::steady_clock::time_point steady{};
  std::int64_t unixSeconds() override { return unix; }
  std::chrono::steady_clock::time_point now() override { return steady; }
  // Both clocks move together: token expiry runs on the steady one, while `lastSeen` and the
  // connection check use Unix seconds.
  void advance(std::chrono::seconds s) {
    unix += s.count();
    steady += s;
  }
};

// Answers "audio" with a fixed transcript, optionally running `during` inside the engine run.
class fakeTranscriber : public models::transcriptionService {
public:
  std::string transcript = "汉字";
  // Runs in the middle of a transcription, so a test can change the receiver's state or block the
  // engine at that point.
  std::function<void()> during;
  models::transcriptionOutcome transcribe(const protocol::recording&) override {
    if (during) during();
    return {models::transcriptionResult::transcribed, transcript};
  }
  bool modelUsable() override { return true; }
};

// The transcriber a test picks: a receiver without local transcription until it picks another.
class chosenTranscriber : public models::transcriptionService {
public:
  // Going through a pointer lets a test switch transcribers after the receiver has been built with
  // this object's address.
  models::transcriptionService* chosen = &models::noTranscription();
  models::transcriptionOutcome transcribe(const protocol::recording& audio) override {
    return chosen->transcribe(audio);
  }
  bool modelUsable() override { return chosen->modelUsable(); }
};

const keyBytes key(32, 0x5a);

class handling : public ::testing::Test {
protected:
  fakeDesktop desktop;
  fakeClock clock;
  chosenTranscriber transcription;
  // Declared last because it takes the addresses of the members above: they are built before it
  // and destroyed after it. The desktop is passed twice, once for each interface it implements.
  receiving::receiver r{{&transcription, &desktop, &desktop, &clock}};

  // Until a key is installed every request is refused, so this has to come before any `ask`.
  void SetUp() override { installKey(r, key); }

  message ask(message request) { return handle(r, key, protocol::parseRequest(request)); }
  // Returns the new token. A refusal has a single entry, so the size check fails and prints its
  // text.
  std::string begin() {
    message reply = ask({{"op", "begin"}});
    EXPECT_EQ(reply.size(), 2u) << reply.begin()->second;
    return reply["token"];
  }
};

TEST_F(handling, refusesEverythingWhilePausedOrWithAnotherKey) {
  for (const char* op : {"begin", "text", "key", "status", "audio", ""}) {
    setPaused(r, true);
    EXPECT_EQ(ask({{"op", op}, {"value", "x"}}), (message{{"error", "Paused or revoked"}})) << op;
    setPaused(r, false);
    keyBytes old = key;
    // Only the last bit differs, so a comparison that stopped short of the final byte would let
    // this key through.
    old[31] ^= 1;
    EXPECT_EQ(handle(r, old, protocol::parseRequest({{"op", op}})), (message{{"error", "Paused or revoked"}})) << op;
    // A key that is a true prefix of the installed one must not match either.
    EXPECT_EQ(handle(r, keyBytes(31, 0x5a), protocol::parseRequest({{"op", op}})),
              (message{{"error", "Paused or revoked"}}))
        << op;
  }
  receiving::receiver unpaired{{&transcription, &desktop, &desktop, &clock}};  // no key installed yet
  // An empty key must not count as equal to having no key.
  EXPECT_EQ(handle(unpaired, keyBytes{}, protocol::parseRequest({{"op", "status"}})),
            (message{{"error", "Paused or revoked"}}));
  // A refused caller leaves no mark, so it cannot make the phone look connected.
  EXPECT_EQ(r.lastSeen.load(), 0);
  EXPECT_TRUE(desktop.batches.empty());
}

TEST_F(handling, beginThenTextTypesOnceIntoTheCapturedField) {
  const std::string token = begin();
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(r.lastSeen.load(), clock.unix);

  // Exactly 180 seconds is still in time; the next test shows 181 is too late.
  clock.advance(180s);
  EXPECT_EQ(ask({{"op", "text"}, {"token", token}, {"value", "hello"}}), (message{{"app", "notepad"}}));
  EXPECT_EQ(desktop.typed(), u"hello");
  // The first insertion used the token up, so repeating the request cannot type twice.
  EXPECT_EQ(ask({{"op", "text"}, {"token", token}, {"value", "again"}}),
            (message{{"error", "Focus changed. Insert manually."}}));
  EXPECT_EQ(desktop.batches.size(), 1u);
}

TEST_F(handling, tokenRefusedWhenExpiredUnknownOrOnAnotherField) {
  const std::string expiring = begin();
  const std::string emptyKey;
  // Only the first token is past its 180 seconds; `fresh` is captured at the new time, so its
  // refusal below comes from the changed field alone.
  clock.advance(181s);
  const std::string fresh = begin();
  const message focusChanged{{"error", "Focus changed. Insert manually."}};
  EXPECT_EQ(ask({{"op", "text"}, {"token", expiring}, {"value", "x"}}), focusChanged);
  EXPECT_EQ(ask({{"op", "text"}, {"token", emptyKey}, {"value", "x"}}), focusChanged);  // present but empty
  desktop.focusNotepad(0x201);  // another field of the same window
  EXPECT_EQ(ask({{"op", "text"}, {"token", fresh}, {"value", "x"}}), focusChanged);
  desktop.focusNotepad();
  EXPECT_EQ(ask({{"op", "text"}, {"token", fresh}, {"value", "x"}}), focusChanged);  // used up by the miss
  EXPECT_TRUE(desktop.batches.empty());
  // No token at all: typed into whatever regular field has the focus.
  EXPECT_EQ(ask({{"op", "text"}, {"value", "free"}}), (message{{"app", "notepad"}}));
}

TEST_F(handling, appChangedUsesTheTokenUp) {
  const std::string token = begin();
  // The target is compared with its case, so "Notepad" does not match the focused "notepad". The
  // mismatch still spends the token, and correcting the target below no longer helps.
  EXPECT_EQ(ask({{"op", "text"}, {"token", token}, {"target", "Notepad"}, {"value", "x"}}),
            (message{{"error", "App changed"}}));
  EXPECT_FALSE(holdsToken(r, token));
  EXPECT_EQ(ask({{"op", "begin"}, {"target", "word"}}), (message{{"error", "App changed"}}));
  EXPECT_EQ(ask({{"op", "text"}, {"token", token}, {"target", "notepad"}, {"value", "x"}}),
            (message{{"error", "Focus changed. Insert manually."}}));
  EXPECT_TRUE(desktop.batches.empty());
}

TEST_F(handling, textLengthAndBlankness) {
  const message typed{{"app", "notepad"}};
  const message refused{{"error", "Check focus and permissions"}};
  EXPECT_EQ(ask({{"op", "text"}, {"value", std::string(16000, 'a')}}), typed);
  // Each character takes a key-down and a key-up event, so 16,000 characters make 32,000 events.
  EXPECT_EQ(desktop.batches.back().size(), 32000u);
  EXPECT_EQ(ask({{"op", "text"}, {"value", std::string(16001, 'a')}}), refused);
  EXPECT_EQ(ask({{"op", "text"}, {"value", " \n\t \xe3\x80\x80"}}), refused);  // ends in U+3000
  EXPECT_EQ(ask({{"op", "text"}, {"value", ""}}), refused);
  EXPECT_EQ(ask({{"op", "text"}, {"value", "a\rb"}}), refused);
  // The desktop takes the batch but reports that nothing was inserted, which must be answered as a
  // refusal and not as typed text.
  desktop.inserted = 0;
  EXPECT_EQ(ask({{"op", "text"}, {"value", "blocked"}}), refused);
  // One batch for the longest text and one for the blocked text: the other refusals happened
  // before anything was sent.
  EXPECT_EQ(desktop.batches.size(), 2u);
}

TEST_F(handling, shortcutsAndUnknownOperations) {
  EXPECT_EQ(ask({{"op", "key"}, {"value", "CTRL+C"}}), (message{{"app", "notepad"}}));
  // 17 is the Ctrl key and flag 2 means released. Keys are let go in the reverse order, so Ctrl is
  // held for the whole press of C.
  EXPECT_EQ(desktop.batches.back(),
            (std::vector<receiving::keyEvent>{{17, 0, 0}, {'C', 0, 0}, {'C', 0, 2}, {17, 0, 2}}));
  EXPECT_EQ(ask({{"op", "key"}, {"value", "CTRL+NOPE"}}), (message{{"error", "Shortcut failed"}}));
  for (const char* op : {"", "Begin", "submit"}) {
    EXPECT_EQ(ask({{"op", op}}), (message{{"error", "Use phone dictation and manual send"}})) << op;
  }
  EXPECT_EQ(ask({{"value", "x"}}), (message{{"error", "Use phone dictation and manual send"}}));
}

TEST_F(handling, anElevatedFocusIsRefusedBeforeAnythingIsSent) {
  const std::string token = begin();  // capturing an elevated window still works
  // 0x3000 is the high integrity level, above the receiver's own medium 0x2000.
  desktop.focusLevel = 0x3000;
  EXPECT_EQ(ask({{"op", "text"}, {"token", token}, {"value", "hello"}}),
            (message{{"error", "Check focus and permissions"}}));
  EXPECT_EQ(ask({{"op", "key"}, {"value", "CTRL+C"}}), (message{{"error", "Shortcut failed"}}));
  desktop.focusLevel.reset();  // a level that cannot be read counts as higher
  EXPECT_EQ(ask({{"op", "key"}, {"value", "CTRL+C"}}), (message{{"error", "Shortcut failed"}}));
  EXPECT_TRUE(desktop.batches.empty());
}

TEST_F(handling, withoutARegularFieldOnlyStatusAnswers) {
  // 0x20 is the edit control's password style, which makes the field irregular while the window
  // keeps its focus.
  desktop.facts.style |= 0x20;  // a password box
  for (const char* op : {"begin", "text", "key", "nope", ""}) {
    EXPECT_EQ(ask({{"op", op}, {"value", "x"}}), (message{{"error", "Focus a regular input field"}})) << op;
  }
  // The key was right, so the phone counts as seen even though each request was refused for its
  // focus.
  EXPECT_EQ(r.lastSeen.load(), clock.unix);
  // Status answers without a usable field: `app` then holds a fixed name instead of the focused
  // program's, and `whisper` is 0 because no transcriber has been picked.
  EXPECT_EQ(ask({{"op", "status"}}), (message{{"platform", "windows"},
                                              {"submit", "0"},
                                              {"whisperEngine", "whisper.cpp"},
                                              {"app", "Tallowick Mobile"},
                                              {"whisper", "0"}}));
  desktop.facts.style &= ~0x20u;
  EXPECT_EQ(protocol::field(ask({{"op", "status"}}), "app"), "notepad");
  EXPECT_EQ(ask({{"op", "audio"}, {"value", "AAAA"}}),
            (message{{"error", "Choose and download a Whisper model on Windows first"}}));
}

TEST_F(handling, refusalsFollowTheRequestLanguage) {
  // A foreground without a thread gives no regular field, so each request below gets the same
  // refusal and only its language varies.
  desktop.facts.thread = 0;
  const std::string german = language::localized("de", "请聚焦普通输入框", "Focus a regular input field");
  // If the German text were missing and English came back, the next check could pass without
  // proving anything.
  EXPECT_NE(german, "Focus a regular input field");
  EXPECT_EQ(ask({{"op", "begin"}, {"lang", "de-DE"}}), (message{{"error", german}}));
  EXPECT_EQ(ask({{"op", "begin"}, {"lang", "zh-CN"}}), (message{{"error", "请聚焦普通输入框"}}));
  // The receiver's own language applies when a request names none or an unknown one such as "xx";
  // a known tag overrides it.
  r.uiLanguage = "zh";
  EXPECT_EQ(ask({{"op", "begin"}}), (message{{"error", "请聚焦普通输入框"}}));
  EXPECT_EQ(ask({{"op", "begin"}, {"lang", "xx"}}), (message{{"error", "请聚焦普通输入框"}}));
  EXPECT_EQ(ask({{"op", "begin"}, {"lang", "en-GB"}}), (message{{"error", "Focus a regular input field"}}));
}

TEST_F(handling, transcriptScriptFollowsTheRawLanguageTag) {
  fakeTranscriber engine;
  transcription.chosen = &engine;
  struct row {
    std::string speechLang, lang, text;
  };
  // Only the tag zh-Hant yields Traditional characters, and only when the speech is Chinese. zh-TW
  // gives Simplified, although Taiwan writes Traditional.
  const row rows[] = {
      {"zh", "zh-Hant", "漢字"},
      {"zh", "zh-TW", "汉字"},
      {"zh", "zh-Hans", "汉字"},
      {"en", "zh-Hant", "汉字"},
  };
  // The row hides the fixture's receiver `r` inside the loop; `ask` still uses the receiver.
  for (const row& r : rows) {
    EXPECT_EQ(ask({{"op", "audio"}, {"speechLang", r.speechLang}, {"lang", r.lang}}), (message{{"text", r.text}}))
        << r.speechLang << " " << r.lang;
  }
  // The rows above start from Simplified text, where zh-TW could simply have changed nothing.
  // Starting from Traditional shows that it does convert.
  engine.transcript = "漢字";
  EXPECT_EQ(ask({{"op", "audio"}, {"speechLang", "zh"}, {"lang", "zh-TW"}}), (message{{"text", "汉字"}}));
}

TEST_F(handling, transcriptDroppedWhenPausedOrRevokedMeanwhile) {
  fakeTranscriber engine;
  transcription.chosen = &engine;
  // The request passed the key check before the run, so only a second check afterwards can catch
  // the new key.
  engine.during = [this] {
    installKey(r, keyBytes(32, 0x11));  // the lock is free during the run
  };
  EXPECT_EQ(ask({{"op", "audio"}}), (message{{"error", "Paused or revoked"}}));
  installKey(r, key);
  engine.during = [this] {
    receiving::requestGate::pass held = r.gate.enter();
    held.togglePause();
    // Cleared during the run so that a stamp made after it would show: a dropped transcript must
    // leave this at 0.
    r.lastSeen = 0;
  };
  EXPECT_EQ(ask({{"op", "audio"}}), (message{{"error", "Paused or revoked"}}));
  EXPECT_EQ(r.lastSeen.load(), 0);
  setPaused(r, false);
  // Moves the time during the run, so the stamp from before it would be 30 seconds behind the
  // value expected below.
  engine.during = [this] { clock.advance(30s); };
  EXPECT_EQ(ask({{"op", "audio"}}), (message{{"text", "汉字"}}));
  EXPECT_EQ(r.lastSeen.load(), clock.unix);  // stamped again after the run
}

TEST_F(handling, otherRequestsAreServedDuringATranscription) {
  fakeTranscriber engine;
  transcription.chosen = &engine;
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  bool running = false;
  // Holds the engine run open until the test sets `release`. Both flags are changed under `m`, so
  // neither side can miss the other's wake-up.
  engine.during = [&] {
    std::unique_lock<std::mutex> lock(m);
    running = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  };
  message audioReply;
  std::thread audio([&] { audioReply = ask({{"op", "audio"}}); });
  {
    std::unique_lock<std::mutex> lock(m);
    // Waits until the run has really begun; otherwise the status request could be answered before
    // the audio request started.
    ASSERT_TRUE(cv.wait_for(lock, 60s, [&] { return running; }));
  }
  // Would never return if the audio request kept the gate during its run, since `release` is set
  // only afterwards.
  EXPECT_EQ(protocol::field(ask({{"op", "status"}}), "app"), "notepad");
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  // The other thread writes `audioReply`, so it may be read only after the join.
  audio.join();
  EXPECT_EQ(audioReply, (message{{"text", "汉字"}}));
}

TEST_F(handling, rotationForgetsTokens) {
  const std::string token = begin();
  scratchFolder dir;
  // Points the pairing file into a scratch folder before rotating.
  r.pairingPath = dir / "pairing";
  ASSERT_TRUE(receiving::rotate(r));
  // The original key goes back in so that the request passes the key check and is refused for its
  // token alone.
  installKey(r, key);
  EXPECT_EQ(ask({{"op", "text"}, {"token", token}, {"value", "x"}}),
            (message{{"error", "Focus changed. Insert manually."}}));
}

TEST(dispatching, sweepKeepsUnexpiredTokensAndBeginKeepsOlderOnes) {
  fakeClock clock;
  // `dispatch` gets the focus as an argument, and these operations need only the clock, so the
  // other services can be null.
  receiving::receiver r{{nullptr, nullptr, nullptr, &clock}};
  const focus f{1, 2, 3, "app"};
  auto dispatchAt = [&](const message& request, const focus& at) {
    // The pass is held across the call because `dispatch` works on the state behind the gate and
    // does not enter it itself.
    receiving::requestGate::pass held = r.gate.enter();
    dispatch(r, held, protocol::parseRequest(request), at);
  };
  dispatchAt({{"op", "begin"}}, f);
  clock.advance(100s);
  dispatchAt({{"op", "begin"}}, f);
  EXPECT_EQ(tokenCount(r), 2u);
  // The tokens are now 181 and 81 seconds old. An unknown operation still sweeps, so one is left.
  clock.advance(81s);  // the first has expired, the second has not
  dispatchAt({{"op", "nope"}}, f);
  EXPECT_EQ(tokenCount(r), 1u);
  dispatchAt({{"op", "nope"}, {"target", "other"}}, f);  // refused before the sweep
  clock.advance(200s);
  dispatchAt({{"op", "nope"}, {"target", "other"}}, f);
  // The remaining token is 281 seconds old and expired, yet still counted: a wrong target is
  // refused before the sweep runs.
  EXPECT_EQ(tokenCount(r), 1u);
}

// Twenty thousand live tokens: a sweep looks only at the expired ones and at the first live
// one, in expiry order whatever the order of creation, and a token taken early leaves no trace
// in that order.
TEST(captureTokenSweep, looksOnlyAtWhatHasExpired) {
  receiving::captureTokens tokens;
  const std::chrono::steady_clock::time_point start{};
  const focus f{1, 2, 3, "app"};
  constexpr int count = 20'000;
  for (int i = 0; i < count; ++i) {
    // 7919 shares no factor with 20,000, so each instant comes up once: 0, 7919, 15838, then 3757.
    // The product stays near 158 million, within an int.
    const int at = (i * 7919) % count;  // every instant once, out of order
    tokens.add("t" + std::to_string(at), target{f, start + std::chrono::milliseconds(at)});
  }
  // `sweep` returns how many entries it looked at, not how many it removed. The token expiring at
  // this very instant is still live, so one is looked at and none goes.
  EXPECT_EQ(tokens.sweep(start), 1u);  // nothing lies before the first expiry
  EXPECT_EQ(tokens.size(), std::size_t(count));
  EXPECT_EQ(tokens.sweep(start + 3ms), 4u);  // 0, 1 and 2 ms have expired; 3 ms has not
  EXPECT_EQ(tokens.size(), std::size_t(count - 3));
  EXPECT_FALSE(tokens.contains("t2"));
  EXPECT_TRUE(tokens.contains("t3"));

  ASSERT_TRUE(tokens.take("t3"));
  EXPECT_FALSE(tokens.take("t3"));
  EXPECT_EQ(tokens.sweep(start + 4ms), 1u);  // the taken token is gone from the order too
  // The old 5 ms entry must leave the order. The sweep at 6 ms then looks at t4, which has
  // expired, and t6, which is live.
  tokens.add("t5", target{f, start + 1h});   // a token named again takes its new expiry
  EXPECT_EQ(tokens.sweep(start + 6ms), 2u);
  EXPECT_TRUE(tokens.contains("t5"));
  // Gone are 0, 1, 2 and 4 by sweeping and 3 by taking; t5 lives on under its later expiry.
  EXPECT_EQ(tokens.size(), std::size_t(count - 5));
  tokens.clear();
  // Clearing must empty the expiry order as well, or this late sweep would still find entries to
  // look at.
  EXPECT_EQ(tokens.sweep(start + 2h), 0u);
}

// Each allocation that adding a token makes, failing in turn: the token is either there with its
// expiry or not there at all, so a sweep finds every token that is left.
TEST(captureTokenSweep, anAddThatRunsOutOfMemoryLeavesNoTokenBehind) {
  const std::chrono::steady_clock::time_point start{};
  const focus f{1, 2, 3, "app"};
  const std::string token(32, 'a');  // longer than a string keeps in place: its copies allocate
  bool added = false;
  // Each round starts afresh and lets one more allocation succeed, until an add completes without
  // meeting the failure.
  for (std::size_t passing = 0; !added; ++passing) {
    SCOPED_TRACE(passing);
    receiving::captureTokens tokens;
    tokens.add("kept", target{f, start + 1s});
    bool struck = false;
    try {
      allocationFailure failure(passing);
      tokens.add(token, target{f, start + 2s});
      // Reached when the add did not throw. A failure it met and absorbed still counts as struck,
      // so the loop goes on.
      struck = failure.struck();
    } catch (const std::bad_alloc&) {
      struck = true;
    }
    added = !struck;
    EXPECT_EQ(tokens.contains(token), added);
    EXPECT_EQ(tokens.size(), added ? 2u : 1u);
    // An hour is past both expiries, so whatever remains has lost its entry in the order.
    tokens.sweep(start + 1h);
    EXPECT_EQ(tokens.size(), 0u) << "a token without its expiry entry is never swept";
    // Ends the test if the add keeps failing however many allocations are let through.
    ASSERT_LT(passing, 16u);
  }
}

TEST(connection, decision) {
  const std::int64_t now = 1'800'000'000;
  struct row {
    bool paused;
    std::optional<models::modelState> state;
    std::int64_t seen;
    bool connected;
  };
  // Seen 11 seconds ago still counts and 12 does not. A time ahead of the clock counts as recent,
  // and a busy model counts as connected without any sighting. Being paused overrides both.
  const row rows[] = {
      {false, models::modelState::ready, now - 11, true},
      {false, models::modelState::ready, now - 12, false},
      {false, models::modelState::ready, 0, false},
      {false, models::modelState::ready, now + 100, true},
      {false, models::modelState::busy, 0, true},
      {true, models::modelState::busy, now, false},
      {false, std::nullopt, 0, false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const row& r = rows[i];
    EXPECT_EQ(receiving::phoneCountsConnected(r.paused, r.state, now, r.seen), r.connected) << "row " << i;
  }
}

TEST_F(handling, checkConnectionActsOnlyOnChanges) {
  EXPECT_EQ(checkConnection(r, models::modelState::ready), ui::connectionChange::none);
  EXPECT_FALSE(r.phoneConnected);
  // Any accepted request stamps `lastSeen`; the next check sees the change and reports it once.
  ask({{"op", "status"}});
  EXPECT_EQ(checkConnection(r, models::modelState::ready), ui::connectionChange::connected);
  EXPECT_EQ(checkConnection(r, models::modelState::ready), ui::connectionChange::none);
  EXPECT_TRUE(r.phoneConnected);
  clock.advance(12s);
  EXPECT_EQ(checkConnection(r, models::modelState::ready), ui::connectionChange::disconnected);
  EXPECT_FALSE(r.phoneConnected);
  // The phone is still silent here; the busy model alone brings the connection back.
  EXPECT_EQ(checkConnection(r, models::modelState::busy), ui::connectionChange::connected);
}

}  // namespace
