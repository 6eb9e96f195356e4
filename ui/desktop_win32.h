#pragma once
// The main window's Win32 side: painter, window procedure and buttons, notification icon.
// Included only by *_win32.cpp files. Everything here runs on the UI thread.
#include <windows.h>

#include <string>
#include <vector>

#include "ui/layout.h"

// Private window messages and timers of the main window.
constexpr UINT modelChangedMessage = 0x8049;  // WM_APP + 73, posted by the model manager
constexpr UINT_PTR pairingTimer = 1;
constexpr UINT pairingTimerMillis = 60000;
constexpr UINT_PTR connectionTimer = 2;
constexpr UINT connectionTimerMillis = 1000;
constexpr const wchar_t* windowClassName = L"TallowickMobile";
constexpr const wchar_t* boxTitle = L"Tallowick Mobile";

// Painter (painter_win32.cpp).
void initDisplay(HINSTANCE instance);  // sets `dpi` and loads the header icon
HFONT font(int size, int weight);       // cached per (size, weight)
void releaseFonts();
// Paints layout operations on `dc`, scaled by `dpi`.
void paintOps(HDC dc, const std::vector<drawOp>& ops);
void draw(HWND window);                 // WM_PAINT: the whole client area, double-buffered

// Window (window_win32.cpp).
LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void createButtons(HWND window, HINSTANCE instance);
void syncControls(HWND window);
void syncModel(HWND window);
void hidePairing(HWND window);
void caption(HWND window, const std::string& text);
void alert(const std::string& text);
// The state the drawing depends on, read from the process state.
windowView currentView();

// Notification icon (tray_win32.cpp).
void startTray(HWND window, HICON icon);
void updateTray(HWND window);
// Sees every message of the main window first; true when it handled the message.
bool trayMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
void trayMenu(HWND window, int x, int y);

// Single instance and message loop (receiver/startup_win32.cpp).
bool restoreExisting();
void restoreWindow(HWND window);
// The loop's look at a key before dispatch: Tab moves between the buttons, Enter presses the
// focused button (and is consumed either way), Esc hides the code or the window. True when
// `message` was consumed.
bool preTranslate(HWND window, MSG& message);
