#pragma once
// The main window's Win32 side: painter, window procedure and buttons, notification icon.
// Included only by *_win32.cpp files. Everything here runs on the UI thread.
#include <windows.h>

#include <shellapi.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/autostart.h"
#include "ui/font_cache_win32.h"
#include "ui/layout.h"
#include "ui/tray.h"
#include "ui/window_state.h"

namespace ui {

// Private window messages and timers of the main window. WM_APP + 71, 72 and 74 are the tray's and
// the other processes' (ui/tray.h); a message that shares one of their numbers is taken for it.
constexpr UINT modelChangedMessage = 0x8049;      // WM_APP + 73, posted by the model manager
constexpr UINT dictationEndedMessage = 0x804B;    // WM_APP + 75, a recording stopped by itself; wParam: its recordingEnd
constexpr UINT dictationKeyUpMessage = 0x804C;    // WM_APP + 76, the held dictation key was released
constexpr UINT dictationChangedMessage = 0x804D;  // WM_APP + 77, the dictation's notice or recording state changed

constexpr bool distinctMessages(std::initializer_list<UINT> messages) {
  for (auto a = messages.begin(); a != messages.end(); ++a)
    for (auto b = a + 1; b != messages.end(); ++b)
      if (*a == *b) return false;
  return true;
}
static_assert(distinctMessages({trayCallbackMessage, restoreMessage, quitMessage, modelChangedMessage,
                                dictationEndedMessage, dictationKeyUpMessage, dictationChangedMessage}),
              "two of the main window's messages share a number");
constexpr UINT_PTR pairingTimer = 1;
constexpr UINT pairingTimerMillis = 60000;
constexpr UINT_PTR connectionTimer = 2;
constexpr UINT connectionTimerMillis = 1000;
constexpr const wchar_t* windowClassName = L"TallowickMobile";
constexpr const wchar_t* boxTitle = L"Tallowick Mobile";

// Layout units (96-DPI pixels) to device pixels at `dpi`.
inline int S(int v) { return scaled(v, dpi); }

// The main window's state and what its Win32 side keeps: made by start-up (or a test) and handed
// to the window through CreateWindowExW, whose procedure keeps it in the window's user data. It
// must outlive the window.
struct desktop {
  explicit desktop(receiverView& receiver) : state(receiver) {}

  windowState state;
  fontCache fonts;
  std::map<int, HWND> buttons;  // by command id
  HICON trayIcon = nullptr;
  HICON recordingIcon = nullptr;  // the icon while the microphone records; made on first use
  bool trayVersion4 = false;    // the icon accepted the version-4 behaviour
  // The shell call behind every icon operation. Tests put a stand-in shell here: Wine's
  // notification area never times out and is never re-created.
  BOOL(WINAPI* trayNotify)(DWORD message, PNOTIFYICONDATAW data) = Shell_NotifyIconW;
};

// The desktop handed to `window` when it was created.
desktop& desktopOf(HWND window);

// Painter (painter_win32.cpp).
void initDisplay(HINSTANCE instance);  // sets `dpi` and loads the header icon
void releaseHeaderIcon();
// Icon resource 1 at `pixels` square, from its own image of that size where it has one. Every
// call loads a fresh icon that the caller destroys; 0 when the resource is missing.
HICON appIcon(HINSTANCE module, int pixels);
// Paints layout operations on `dc`, scaled by `dpi`.
void paintOps(HDC dc, const std::vector<drawOp>& ops, fontCache& fonts);
void draw(HWND window);                 // WM_PAINT: the whole client area, double-buffered

// Window (window_win32.cpp).
void createButtons(HWND window, HINSTANCE instance);
void syncControls(HWND window);
void syncModel(HWND window);
void hidePairing(HWND window);
void caption(HWND window, const std::string& text);
void alert(const std::string& text);
// A yes/no question over `window`; true for "Yes".
bool ask(HWND window, const std::string& question);
// The state the drawing depends on, read from the window's desktop.
windowView currentView(desktop& d);

// Notification icon (tray_win32.cpp).
void startTray(HWND window, HICON icon);
void updateTray(HWND window);
// Sees every message of the main window first; true when it handled the message.
bool trayMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
void trayMenu(HWND window, int x, int y);
// The icon shown while the microphone records, `size` pixels square, from `recordingIconPixels`:
// a 32-bit colour bitmap with its own alpha and an empty mask. The caller destroys it; 0 when
// the system cannot make it (the usual icon then stays).
HICON recordingTrayIcon(int size);

// The dictation key (hotkey_win32.cpp).
// Registers the key named `id` for `window` in place of the one before; false when another
// program holds it. "off" registers nothing and succeeds.
bool registerDictationKey(HWND window, const std::string& id);
bool isDictationHotkey(WPARAM id);  // the WM_HOTKEY id is the dictation key's
// From the key's press until its release: posts `dictationKeyUpMessage` to `window` when the
// key or one of its modifiers goes up. False when the release cannot be watched.
bool watchDictationKey(HWND window, const std::string& id);
void stopWatchingDictationKey();
// Registers the key in force (at start and after a new choice in the menu) and tells the
// receiver whether another program holds it.
void startDictationKey(HWND window);

// Start with Windows (autostart_win32.cpp).
// The per-user Run value in the registry.
std::unique_ptr<runValue> startupRunValue();
// This program's own path, from its module; empty when it cannot be told.
std::wstring ownProgramPath();

// Single instance (single_instance_win32.cpp): wakes the running instance; false when there is
// none.
bool restoreExisting();
// "--quit": asks the running instance to end and waits for it; the exit status (`quitStatus`).
int quitExisting();
// Message loop helpers (window_win32.cpp).
void restoreWindow(HWND window);
// The loop's look at a key before dispatch: Tab moves between the buttons, Enter presses the
// focused button (and is consumed either way), Esc hides the code or the window. True when
// `message` was consumed.
bool preTranslate(HWND window, MSG& message);

// The main window's procedure; the window is created with a `desktop*` as its creation data.
LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ui
