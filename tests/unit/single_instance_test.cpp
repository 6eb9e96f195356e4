// A second start's wake-up of the running instance and "--quit", over recorded window calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/single_instance.h"

using ui::asksToQuit;
using ui::quitExisting;
using ui::quitOutcome;
using ui::quitStatus;
using ui::restoreExisting;

namespace {

class recordedWindows final : public ui::instanceWindows {
public:
  std::uintptr_t running = 0x1234;
  std::uint32_t owner = 4242;
  bool postSucceeds = true;
  bool ends = true;
  bool goneAfterFailedPost = false;  // the window vanished on its own just before the post
  std::vector<std::string> calls;

  std::uintptr_t findRunning() override {
    calls.push_back("find");
    return running;
  }
  bool postQuit(std::uintptr_t window) override {
    calls.push_back("quit " + std::to_string(window));
    if (!postSucceeds && goneAfterFailedPost) running = 0;
    return postSucceeds;
  }
  bool waitForEnd(std::uintptr_t window, std::uint32_t pid, unsigned millis) override {
    calls.push_back("wait " + std::to_string(window) + " " + std::to_string(pid) + " " + std::to_string(millis));
    return ends;
  }
  std::uint32_t processOf(std::uintptr_t window) override {
    calls.push_back("process of " + std::to_string(window));
    return owner;
  }
  void allowForeground(std::uint32_t pid) override { calls.push_back("allow " + std::to_string(pid)); }
  bool postRestore(std::uintptr_t window) override {
    calls.push_back("post " + std::to_string(window));
    return postSucceeds;
  }
};

TEST(singleInstanceWakeUp, allowsTheFirstInstanceToTakeTheForegroundBeforePosting) {
  recordedWindows windows;
  EXPECT_TRUE(restoreExisting(windows));
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"find", "process of 4660", "allow 4242", "post 4660"}));
}

TEST(singleInstanceWakeUp, reportsNoWindowOrAFailedPost) {
  recordedWindows none;
  none.running = 0;
  EXPECT_FALSE(restoreExisting(none));
  EXPECT_EQ(none.calls, (std::vector<std::string>{"find"}));

  recordedWindows failing;
  failing.postSucceeds = false;
  EXPECT_FALSE(restoreExisting(failing));

  recordedWindows ownerUnknown;  // still posted, with nothing to allow
  ownerUnknown.owner = 0;
  EXPECT_TRUE(restoreExisting(ownerUnknown));
  EXPECT_EQ(ownerUnknown.calls, (std::vector<std::string>{"find", "process of 4660", "post 4660"}));
}

TEST(singleInstanceQuit, readsOnlyTheExactArgument) {
  EXPECT_TRUE(asksToQuit({L"--quit"}));
  EXPECT_TRUE(asksToQuit({L"--background", L"--quit"}));
  EXPECT_FALSE(asksToQuit({}));
  EXPECT_FALSE(asksToQuit({L"--Quit"}));
  EXPECT_FALSE(asksToQuit({L"quit"}));
}

TEST(singleInstanceQuit, findsTheProcessBeforePostingThenWaitsForIt) {
  recordedWindows windows;
  EXPECT_EQ(quitExisting(windows, 10000), quitOutcome::ended);
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"find", "process of 4660", "quit 4660", "wait 4660 4242 10000"}));
}

TEST(singleInstanceQuit, outcomesAndTheirExitStatus) {
  struct row {
    const char* name;
    std::uintptr_t running;
    bool postSucceeds, goneAfterFailedPost, ends;
    quitOutcome expected;
    int status;
  };
  const row rows[] = {
      {"nothing runs", 0, true, false, true, quitOutcome::notRunning, 0},
      {"ends in time", 0x1234, true, false, true, quitOutcome::ended, 0},
      {"still runs after the wait", 0x1234, true, false, false, quitOutcome::stillRunning, 1},
      {"post refused, window still there", 0x1234, false, false, true, quitOutcome::stillRunning, 1},
      {"post failed as the window went", 0x1234, false, true, true, quitOutcome::ended, 0},
  };
  for (const row& r : rows) {
    recordedWindows windows;
    windows.running = r.running;
    windows.postSucceeds = r.postSucceeds;
    windows.goneAfterFailedPost = r.goneAfterFailedPost;
    windows.ends = r.ends;
    const quitOutcome got = quitExisting(windows, 500);
    EXPECT_EQ(got, r.expected) << r.name;
    EXPECT_EQ(quitStatus(got), r.status) << r.name;
  }
}

}  // namespace
