// A second start's wake-up of the running instance, over recorded window calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/single_instance.h"

using ui::restoreExisting;

namespace {

class recordedWindows final : public ui::instanceWindows {
public:
  std::uintptr_t running = 0x1234;
  std::uint32_t owner = 4242;
  bool postSucceeds = true;
  std::vector<std::string> calls;

  std::uintptr_t findRunning() override {
    calls.push_back("find");
    return running;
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

}  // namespace
