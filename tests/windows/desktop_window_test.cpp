// The main window's Win32 side under Wine: the buttons it creates, its commands and the
// single-instance lookup. Windows need a display: without one (plain ctest) these tests are
// skipped; the desktop end-to-end test runs them again on its own Xvfb display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf16.h"
#include "receiver/receiver.h"
#include "receiver/state_view.h"
#include "ui/controls.h"
#include "ui/icons_win32.h"
#include "ui/main_window_win32.h"
#include "ui/single_instance_win32.h"
#include "ui/tray.h"
#include "ui/window_messages.h"
#include "ui/window_state.h"

using ui::cmdPairing;
using ui::scaled;

namespace {

constexpr const wchar_t* testClass = L"TallowickDesktopTest";

bool hasDisplay() { return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0; }

// A hidden top-level window run by the real window procedure over a receiver of its own.
class windowFixture : public ::testing::Test {
protected:
  void SetUp() override {
    if (!hasDisplay()) GTEST_SKIP() << "no display";
    r.addresses = {"10.0.0.7", "192.168.1.20"};
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = ui::mainWindow::procedure;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = testClass;
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    window = CreateWindowExW(0, testClass, L"test", WS_OVERLAPPEDWINDOW, 0, 0, 700, 720, nullptr, nullptr,
                             GetModuleHandleW(nullptr), &main);
    ASSERT_TRUE(window);
    main.createButtons(GetModuleHandleW(nullptr));
  }
  void TearDown() override {
    if (!window) return;
    KillTimer(window, ui::pairingTimer);
    DestroyWindow(window);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }  // drop the quit message
  }

  std::string captionOf(int id) {
    wchar_t text[128] = {};
    GetWindowTextW(GetDlgItem(window, id), text, 128);
    return platform::narrow(text);
  }

  // `trayNotify`: the tray's shell, a stand-in for the tray tests.
  explicit windowFixture(ui::trayNotifier trayNotify = Shell_NotifyIconW)
      : main(view, {"en", 120}, GetModuleHandleW(nullptr), trayNotify) {}

  receiving::receiver r;
  receiving::stateView view{r};
  ui::mainWindow main;
  ui::windowState& state = main.state();
  HWND window = nullptr;
};

TEST_F(windowFixture, createsFiveButtonsInTabOrderAtTheScaledPlaces) {
  std::vector<int> order;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    order.push_back(GetDlgCtrlID(child));
  EXPECT_EQ(order, (std::vector<int>{1, 4, 5, 2, 3}));

  for (const ui::buttonPlace& place : ui::buttonTable) {
    HWND button = GetDlgItem(window, place.id);
    ASSERT_TRUE(button) << place.id;
    RECT r{};
    GetWindowRect(button, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, scaled(place.x, 120)) << place.id;
    EXPECT_EQ(r.top, scaled(place.y, 120)) << place.id;
    EXPECT_EQ(r.right - r.left, scaled(place.width, 120)) << place.id;
    EXPECT_EQ(r.bottom - r.top, scaled(ui::buttonHeight, 120)) << place.id;
    EXPECT_EQ(GetWindowLongW(button, GWL_STYLE) & 0x5001000B, 0x5001000B) << place.id;
  }
  EXPECT_EQ(captionOf(1), "Show QR code");
  EXPECT_EQ(captionOf(4), "Switch network");
}

TEST_F(windowFixture, commandsChangeCaptionsEnablingAndAddress) {
  SendMessageW(window, WM_COMMAND, cmdPairing, 0);
  EXPECT_TRUE(state.pairingVisible);
  EXPECT_EQ(captionOf(1), "Hide code");

  SendMessageW(window, WM_COMMAND, ui::cmdNetwork, 0);
  EXPECT_EQ(r.addressIndex, 1u);
  EXPECT_TRUE(state.pairingVisible);  // the code stays, its 60 seconds restart

  SendMessageW(window, WM_COMMAND, ui::cmdPause, 0);
  EXPECT_TRUE(r.gate.paused());
  EXPECT_FALSE(state.pairingVisible);
  EXPECT_EQ(captionOf(2), "Resume input");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, cmdPairing)));
  SendMessageW(window, WM_COMMAND, cmdPairing, 0);  // disabled: nothing happens
  EXPECT_FALSE(state.pairingVisible);

  SendMessageW(window, WM_COMMAND, ui::cmdPause, 0);
  EXPECT_FALSE(r.gate.paused());
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, cmdPairing)));
}

TEST_F(windowFixture, pairingTimerHidesTheCode) {
  SendMessageW(window, WM_COMMAND, cmdPairing, 0);
  ASSERT_TRUE(state.pairingVisible);
  SendMessageW(window, WM_TIMER, ui::pairingTimer, 0);
  EXPECT_FALSE(state.pairingVisible);
  EXPECT_EQ(captionOf(1), "Show QR code");
}

TEST_F(windowFixture, restoreMessageShowsTheWindow) {
  ASSERT_FALSE(IsWindowVisible(window));
  SendMessageW(window, ui::restoreMessage, 0, 0);
  EXPECT_TRUE(IsWindowVisible(window));
}

// "--quit" and the setup post this; the window ends as the tray menu's Exit ends it.
TEST_F(windowFixture, quitMessageEndsTheWindow) {
  SendMessageW(window, ui::quitMessage, 0, 0);
  EXPECT_FALSE(IsWindow(window));
}

// Every BM_CLICK sent in this thread, seen before the receiving window gets it.
int clicks = 0;
HWND clicked = nullptr;
LRESULT CALLBACK countClicks(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && sent->message == BM_CLICK) {
    ++clicks;
    clicked = sent->hwnd;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The main window shown and active, so that its buttons can take the focus; BM_CLICKs counted.
class keyboardFixture : public windowFixture {
protected:
  void SetUp() override {
    windowFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    hook = SetWindowsHookExW(WH_CALLWNDPROC, countClicks, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(hook);
  }
  void TearDown() override {
    if (hook) UnhookWindowsHookEx(hook);
    windowFixture::TearDown();
  }

  // A key press as the message loop sees it; true when it was consumed.
  bool press(WPARAM key) {
    clicks = 0;
    clicked = nullptr;
    MSG m{GetFocus() ? GetFocus() : window, WM_KEYDOWN, key, 1, 0, {0, 0}};
    return main.preTranslate(m);
  }

  HHOOK hook = nullptr;
};

TEST_F(keyboardFixture, enterPressesOnlyAnEnabledFocusedButtonAndIsAlwaysConsumed) {
  HWND pairing = GetDlgItem(window, cmdPairing);
  SetFocus(pairing);
  ASSERT_EQ(GetFocus(), pairing);
  EXPECT_TRUE(press(VK_RETURN));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(clicked, pairing);
  EXPECT_TRUE(state.pairingVisible) << "the focused button's command did not run";
  SendMessageW(window, WM_COMMAND, cmdPairing, 0);  // hides the code again

  SetFocus(window);  // the main window itself
  ASSERT_EQ(GetFocus(), window);
  EXPECT_TRUE(press(VK_RETURN));
  EXPECT_EQ(clicks, 0);

  SetFocus(nullptr);  // no focus at all
  ASSERT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(press(VK_RETURN));
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(state.pairingVisible);
}

TEST_F(keyboardFixture, enterOnADisabledFocusedButtonPressesNothing) {
  HWND pairing = GetDlgItem(window, cmdPairing);
  SetFocus(pairing);
  ASSERT_EQ(GetFocus(), pairing);
  // Disabled while it keeps the focus: EnableWindow would also move the focus away (Wine does).
  SetWindowLongW(pairing, GWL_STYLE, GetWindowLongW(pairing, GWL_STYLE) | WS_DISABLED);
  ASSERT_EQ(GetFocus(), pairing);
  ASSERT_FALSE(IsWindowEnabled(pairing));
  EXPECT_TRUE(press(VK_RETURN));
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(state.pairingVisible);
}

TEST_F(keyboardFixture, tabMovesTheFocusAlongTheButtons) {
  HWND pairing = GetDlgItem(window, cmdPairing);
  SetFocus(pairing);
  ASSERT_EQ(GetFocus(), pairing);
  EXPECT_TRUE(press(VK_TAB));
  EXPECT_EQ(GetFocus(), GetDlgItem(window, ui::cmdNetwork)) << "the next button in tab order";
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(press('A')) << "other keys go on to dispatch";
}

// A notification area that knows whether it holds the icon. `addTimesOut` is a busy shell at
// logon: NIM_ADD adds the icon but reports failure. `missing` is one that does not exist yet.
struct fakeNotificationArea {
  bool icon = false;
  bool addTimesOut = false;
  bool missing = false;
  std::vector<DWORD> calls;
} area;

BOOL WINAPI fakeNotify(DWORD message, PNOTIFYICONDATAW) {
  area.calls.push_back(message);
  if (area.missing) return FALSE;
  switch (message) {
    case NIM_ADD:
      if (area.icon) return FALSE;
      area.icon = true;
      return !area.addTimesOut;
    case NIM_DELETE: {
      bool had = area.icon;
      area.icon = false;
      return had;
    }
    default: return area.icon;
  }
}

// The window with its tray started on the stand-in notification area.
class trayFixture : public windowFixture {
protected:
  trayFixture() : windowFixture(fakeNotify) {}
  void SetUp() override {
    area = {};
    windowFixture::SetUp();
  }
  bool timerRunning(UINT_PTR id) { return KillTimer(window, id) != FALSE; }  // and stops it
};

TEST_F(trayFixture, addThatTimedOutCountsOnceTheIconExists) {
  area.addTimesOut = true;
  main.startTray(nullptr);
  EXPECT_TRUE(area.icon);
  EXPECT_TRUE(state.trayAdded);
  EXPECT_FALSE(timerRunning(ui::trayRetryTimer));
  EXPECT_FALSE(IsWindowVisible(window));  // the icon exists: no need to force the window up
}

// The retry timer reaches the window's one dispatch like its other two timers.
TEST_F(trayFixture, retryTimerAddsTheIconOnceTheNotificationAreaExists) {
  area.missing = true;
  main.startTray(nullptr);
  EXPECT_FALSE(state.trayAdded);
  EXPECT_TRUE(IsWindowVisible(window)) << "neither a window nor an icon";
  area.missing = false;
  SendMessageW(window, WM_TIMER, ui::trayRetryTimer, 0);
  EXPECT_TRUE(area.icon);
  EXPECT_TRUE(state.trayAdded);
  EXPECT_FALSE(timerRunning(ui::trayRetryTimer)) << "the retries end with the icon";
}

TEST_F(trayFixture, taskbarCreatedAddsTheIconAgain) {
  main.startTray(nullptr);
  ASSERT_TRUE(state.trayAdded);
  area.icon = false;  // the notification area was re-created without it
  SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(area.icon);
  EXPECT_TRUE(state.trayAdded);
}

TEST_F(trayFixture, minimizeHideRestoreKeepsTheConnectionTimer) {
  main.startTray(nullptr);
  ShowWindow(window, SW_SHOW);
  ShowWindow(window, SW_MINIMIZE);  // as Win+M does: the tray hides the minimized window
  ASSERT_FALSE(IsWindowVisible(window));
  EXPECT_FALSE(timerRunning(ui::connectionTimer));
  main.restore();
  ASSERT_TRUE(IsWindowVisible(window));
  EXPECT_TRUE(timerRunning(ui::connectionTimer));
}

TEST_F(trayFixture, iconClicksAreIgnoredWhileTheWindowIsDisabled) {
  main.startTray(nullptr);
  EnableWindow(window, FALSE);  // a message box that the window owns is open
  SendMessageW(window, ui::trayCallbackMessage, 0, WM_LBUTTONUP);
  EXPECT_FALSE(IsWindowVisible(window));
  EnableWindow(window, TRUE);
  SendMessageW(window, ui::trayCallbackMessage, 0, WM_LBUTTONUP);
  EXPECT_TRUE(IsWindowVisible(window));
}

// Each size comes from its own image: a shared load would hand the 16- and 32-pixel requests
// the image loaded first, the header's.
TEST(appIcon, eachSizeIsItsOwnImage) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  std::vector<HICON> icons;
  for (int pixels : {55, 16, 32}) {
    HICON icon = ui::appIcon(module, pixels);
    ASSERT_TRUE(icon) << pixels;
    icons.push_back(icon);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, pixels);
    EXPECT_EQ(colour.bmHeight, pixels);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
  EXPECT_NE(icons[0], icons[1]);
  for (HICON icon : icons) EXPECT_TRUE(DestroyIcon(icon));  // not shared: each is the caller's
}

TEST(singleInstance, findsAWindowOfTheClassOnly) {
  if (!hasDisplay()) GTEST_SKIP() << "no display";
  EXPECT_FALSE(ui::restoreExisting());
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = ui::windowClassName;
  ASSERT_TRUE(RegisterClassExW(&wc));
  HWND first =
      CreateWindowExW(0, ui::windowClassName, nullptr, 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(first);
  EXPECT_TRUE(ui::restoreExisting());
  MSG m;
  EXPECT_TRUE(PeekMessageW(&m, first, ui::restoreMessage, ui::restoreMessage, PM_REMOVE));
  DestroyWindow(first);
  UnregisterClassW(ui::windowClassName, wc.hInstance);
}

}  // namespace
