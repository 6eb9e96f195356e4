#include "ui/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ui::runCommand;

namespace {

// Records what the commands do; the receiver state is plain fields.
class fakeHost : public ui::commandHost {
public:
  // The defaults describe a host that is ready to pair: one address, not paused and with a working
  // timer. Each test changes just the fields its case needs. `answerYes` starts false, so a
  // revocation has to be asked for explicitly.
  bool isPaused = false, visible = false, connected = true, timerWorks = true, answerYes = false;
  bool revokeWorks = true, timerRunning = false, open = true, exitDuringAlert = false;
  std::size_t addresses = 1, index = 0;
  int refreshes = 0, revocations = 0, trayUpdates = 0, syncs = 0, modelActions = 0;
  std::vector<std::string> questions, alerts;

  bool paused() const override { return isPaused; }
  std::size_t addressCount() const override { return addresses; }
  std::size_t addressIndex() const override { return index; }
  void setAddressIndex(std::size_t i) override { index = i; }
  void refreshAddresses() override {
    ++refreshes;
    index = 0;
  }
  void togglePause() override { isPaused = !isPaused; }
  bool revokePairings() override {
    ++revocations;
    return revokeWorks;
  }
  void clearPhoneConnected() override { connected = false; }
  bool pairingVisible() const override { return visible; }
  void setPairingVisible(bool v) override { visible = v; }
  bool startPairingTimer() override {
    timerRunning = timerWorks;
    return timerWorks;
  }
  void stopPairingTimer() override { timerRunning = false; }
  bool confirm(const std::string& q) override {
    questions.push_back(q);
    return answerYes;
  }
  void alert(const std::string& text) override {
    alerts.push_back(text);
    if (exitDuringAlert) open = false;  // the tray menu's Exit, chosen while the box is open
  }
  void syncControls() override { ++syncs; }
  void updateTray() override { ++trayUpdates; }
  void modelAction() override { ++modelActions; }
  bool windowOpen() const override { return open; }
};

TEST(Commands, PairingToggleNeedsAddressAndNoPause) {
  fakeHost host;
  EXPECT_TRUE(runCommand(host, 1, "en"));
  EXPECT_TRUE(host.visible);
  EXPECT_TRUE(host.timerRunning);
  EXPECT_EQ(host.trayUpdates, 1);
  EXPECT_TRUE(runCommand(host, 1, "en"));
  EXPECT_FALSE(host.visible);
  EXPECT_FALSE(host.timerRunning);

  // Set directly instead of through command 2, so that the refusal comes from the pairing command
  // itself and not from the hiding that pausing does.
  host.isPaused = true;
  runCommand(host, 1, "en");
  EXPECT_FALSE(host.visible);
  host.isPaused = false;
  host.addresses = 0;
  runCommand(host, 1, "en");
  EXPECT_FALSE(host.visible);
}

// The timer is what takes the code off the screen again, so without one the code must not stay
// visible.
TEST(Commands, CodeIsHiddenWhenItsTimerCannotStart) {
  fakeHost host;
  host.timerWorks = false;
  runCommand(host, 1, "en");
  EXPECT_FALSE(host.visible);
}

TEST(Commands, PauseHidesCodeAndForgetsPhone) {
  fakeHost host;
  // The code is shown first, otherwise the checks that pausing hides it would pass without proving
  // anything.
  runCommand(host, 1, "en");
  runCommand(host, 2, "en");
  EXPECT_TRUE(host.isPaused);
  EXPECT_FALSE(host.visible);
  EXPECT_FALSE(host.timerRunning);
  EXPECT_FALSE(host.connected);
  runCommand(host, 2, "en");
  EXPECT_FALSE(host.isPaused);
}

TEST(Commands, RevokeAskedNoOnlyHidesCode) {
  fakeHost host;
  runCommand(host, 1, "en");
  // Showing the code has already updated the tray once, so the later check compares with this
  // value and not with zero.
  int traysBefore = host.trayUpdates;
  EXPECT_TRUE(runCommand(host, 3, "en"));
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0], "Revoke all phones? You will need to pair them again.");
  EXPECT_FALSE(host.visible);
  EXPECT_EQ(host.revocations, 0);
  EXPECT_TRUE(host.connected);
  EXPECT_EQ(host.trayUpdates, traysBefore);  // no common tail
}

TEST(Commands, RevokeAnsweredYes) {
  fakeHost host;
  host.answerYes = true;
  runCommand(host, 3, "en");
  EXPECT_EQ(host.revocations, 1);
  EXPECT_FALSE(host.connected);
  EXPECT_TRUE(host.alerts.empty());
  EXPECT_EQ(host.trayUpdates, 1);

  fakeHost failing;
  failing.answerYes = true;
  failing.revokeWorks = false;
  runCommand(failing, 3, "en");
  // The phone is forgotten only after a successful revocation. When it fails, the old pairing
  // still holds and the display must keep saying so.
  EXPECT_TRUE(failing.connected);
  ASSERT_EQ(failing.alerts.size(), 1u);
  EXPECT_EQ(failing.alerts[0], "Revocation failed");
}

TEST(Commands, ExitDuringTheFailureBoxSkipsTheTail) {
  fakeHost host;
  host.answerYes = true;
  host.revokeWorks = false;
  host.exitDuringAlert = true;
  int syncsBefore = host.syncs;
  EXPECT_TRUE(runCommand(host, 3, "en"));
  EXPECT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.trayUpdates, 0);          // no icon added back for a destroyed window
  EXPECT_EQ(host.syncs, syncsBefore + 1);  // only hidePairing's, before the question
}

TEST(Commands, NetworkWalksAddressesThenRefreshes) {
  fakeHost host;
  host.addresses = 3;
  std::vector<std::size_t> seen;
  // With three addresses the index goes 0 to 1 to 2. The third press finds it at the last address,
  // so it refreshes and returns to 0, and the fourth moves to 1. That makes one refresh in four
  // presses.
  for (int press = 0; press < 4; ++press) {
    runCommand(host, 4, "en");
    seen.push_back(host.index);
  }
  EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 0, 1}));
  EXPECT_EQ(host.refreshes, 1);

  // A single address is always the last one, so every press refreshes.
  fakeHost single;
  runCommand(single, 4, "en");
  runCommand(single, 4, "en");
  EXPECT_EQ(single.refreshes, 2);
}

TEST(Commands, NetworkRefreshToNothingHidesCode) {
  fakeHost host;
  runCommand(host, 1, "en");
  // Changed only after the code is shown, because command 1 would refuse to show it without an
  // address.
  host.addresses = 0;  // the refresh finds nothing
  runCommand(host, 4, "en");
  EXPECT_FALSE(host.visible);
  EXPECT_FALSE(host.timerRunning);
}

TEST(Commands, VisibleCodeRestartsItsTimerOnEveryCommand) {
  fakeHost host;
  host.addresses = 2;
  runCommand(host, 1, "en");
  // Stands for a timer that is no longer running. With two addresses, command 4 just moves the
  // index without a refresh, so the restart must come from the common tail.
  host.timerRunning = false;
  runCommand(host, 4, "en");
  EXPECT_TRUE(host.visible);
  EXPECT_TRUE(host.timerRunning);
}

TEST(Commands, ModelButtonAndUnknownIds) {
  fakeHost host;
  EXPECT_TRUE(runCommand(host, 5, "en"));
  EXPECT_EQ(host.modelActions, 1);
  EXPECT_EQ(host.syncs, 0);  // no common tail
  // Ids on both sides of the valid range return false, which tells the caller that the command was
  // not handled, and they leave the tray untouched.
  EXPECT_FALSE(runCommand(host, 0, "en"));
  EXPECT_FALSE(runCommand(host, 6, "en"));
  EXPECT_FALSE(runCommand(host, 10, "en"));
  EXPECT_EQ(host.trayUpdates, 0);
}

}  // namespace
