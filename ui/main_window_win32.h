#pragma once
// The main window as one object: its HWND, its state, the five owner-drawn buttons, the
// notification icon and what the painter draws with. The procedure only dispatches, every
// message in one switch. UI thread only.
#include <windows.h>

#include <shellapi.h>

#include <map>
#include <string>

#include "platform/win32/owned_handle_win32.h"
#include "ui/font_cache_win32.h"
#include "ui/layout.h"
#include "ui/receiver_view.h"
#include "ui/window_messages.h"
#include "ui/window_state.h"

namespace ui {

// What the window is drawn in, chosen once at start before it exists.
struct displayChoice {
  std::string language = "en";  // the UI language, one of the ten codes
  int dpi = 96;                 // the layout density (`screenDpi`)
};

// The shell call behind every icon operation (Shell_NotifyIconW). Tests put a stand-in shell
// here: Wine's notification area never times out and is never re-created.
using trayNotifier = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);

class mainWindow {
public:
  // `instance` holds the header icon's resource.
  mainWindow(receiverView& receiver, displayChoice display, HINSTANCE instance,
             trayNotifier trayNotify = Shell_NotifyIconW);
  mainWindow(const mainWindow&) = delete;
  mainWindow& operator=(const mainWindow&) = delete;

  // The procedure of the window's class. The window is created with this object as its creation
  // data, and the object must outlive it.
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND handle() const { return window_; }
  windowState& state() { return state_; }
  const displayChoice& display() const { return display_; }

  void createButtons(HINSTANCE instance);
  void syncControls();
  void syncModel();
  // Adds the notification icon with `icon` (the application's when null); without it the
  // window is shown, so that it never runs with neither.
  void startTray(HICON icon);
  void updateTray();
  // Registers the key in force (at start and after a new choice in the menu) and tells the
  // receiver whether another program holds it.
  void startDictationKey();
  void restore();
  // The loop's look at a key before dispatch: Tab moves between the buttons, Enter presses the
  // focused button (and is consumed either way), Esc hides the code or the window. True when
  // `message` was consumed.
  bool preTranslate(MSG& message);

private:
  class commands;       // the command decisions' host
  class modelCommands;  // the model menu's host
  class shellIcon;      // the notification-area calls

  static LRESULT CALLBACK buttonProcedure(HWND button, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT buttonMessage(HWND button, UINT message, WPARAM wParam, LPARAM lParam);

  // Window (window_win32.cpp).
  void onTimer(WPARAM id);
  void onPositionChanged(const WINDOWPOS& position);
  void onDestroy();
  void drawButton(const DRAWITEMSTRUCT& item);
  void paint();
  void checkConnection();
  void hidePairing();
  void onDictationKeyDown();
  void onDictationChanged();
  void invalidateArea(const unitRect& units);
  void modelButton();  // model_action_win32.cpp

  // Notification icon (tray_win32.cpp).
  NOTIFYICONDATAW trayData();
  HICON shownTrayIcon();
  void onIconEvent(WPARAM wParam, LPARAM lParam);
  bool onCloseOrMinimize(UINT message);
  void removeTrayIcon();
  void trayMenu(int x, int y);
  void carryOut(int chosen);
  void chooseDictationSetting(int chosen);
  void chooseStartWithWindows();

  displayChoice display_;
  windowState state_;
  trayNotifier trayNotify_;
  fontCache fonts_;
  platform::ownedIcon headerIcon_;
  HWND window_ = nullptr;
  std::map<int, HWND> buttons_;       // by command id
  WNDPROC buttonBaseProc_ = nullptr;  // the same for every button of the class
  HWND hoveredButton_ = nullptr;
  UINT taskbarCreatedMessage_ = 0;     // registered by `startTray`
  HICON trayIcon_ = nullptr;           // the caller's or a shared system icon
  platform::ownedIcon recordingIcon_;  // the icon while the microphone records; made on first use
  bool trayVersion4_ = false;          // the icon accepted the version-4 behaviour
};

}  // namespace ui
