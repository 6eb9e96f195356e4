#pragma once
// The notification icon's decisions as data: tooltip, menu items and what an icon event does.
// Pure functions, safe on any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/dictation_settings.h"
#include "ui/window_messages.h"

namespace ui {

// Tray menu commands besides the window's pause and revoke commands (`cmdPause`, `cmdRevoke`).
constexpr int cmdOpen = 10;
constexpr int cmdExit = 11;
constexpr int cmdStartWithWindows = 12;
// The microphone dictation's submenu: one command per `hotkeyChoices` entry from
// `cmdHotkeyFirst`, then the others.
constexpr int cmdHotkeyFirst = 30;
constexpr int cmdHotkeyOff = 39;
constexpr int cmdHoldToTalk = 40;
constexpr int cmdPressToTalk = 41;
constexpr int cmdSpeechEnglish = 42;
constexpr int cmdSpeechChinese = 43;

// The icon's window messages and retry timer are the main window's (ui/window_messages.h).
constexpr std::size_t tooltipUnits = 128;  // UTF-16 units, terminating zero included

// The shell's notification-area calls for the one icon, each true when the shell reports success.
class trayShell {
public:
  virtual ~trayShell() = default;
  virtual bool add() = 0;          // NIM_ADD
  virtual bool modify() = 0;       // NIM_MODIFY
  virtual bool setVersion4() = 0;  // NIM_SETVERSION with NOTIFYICON_VERSION_4
};

struct trayIconState {
  bool added = false;     // the icon is in the notification area
  bool version4 = false;  // it accepted the version-4 behaviour
};
// Adds the icon or refreshes it. A refresh that fails (the notification area was re-created)
// falls through to a fresh add. An add that fails is followed by a modify: a busy shell reports
// a time-out although it added the icon, and every later add then fails because the icon
// exists; a modify that succeeds means the icon is there.
trayIconState refreshTrayIcon(trayShell& shell, trayIconState now);

// "Tallowick Mobile · Listening" and its translations; "Recording" while the microphone records.
std::string trayTooltip(const std::string& language, bool paused, bool hasAddress, bool recording = false);

struct trayMenuItem {
  int command = 0;   // 0 for the separator
  std::string text;  // UTF-8, with its "&" mnemonic
  bool separator = false;
  bool isDefault = false;
  bool checked = false;
  bool enabled = true;
  std::vector<trayMenuItem> submenu;  // not empty: the item opens this submenu
};
// `startsWithWindows`: the Run value starts this program (its item shows a check mark).
std::vector<trayMenuItem> trayMenuItems(const std::string& language, bool paused, bool startsWithWindows);

// The microphone dictation's item: a submenu of key choices, talk modes and speech languages
// (`speech` the one in force), or, without a recording device, a disabled item saying so.
trayMenuItem dictationMenu(const std::string& language, const dictationSettings& settings, const std::string& speech,
                           bool microphonePresent);
// Carries out a dictation submenu command on `settings`; false when `command` is none of them.
bool chooseDictation(dictationSettings& settings, int command);

// What one notification-icon event asks for. `event` is the low 16 bits of lParam, `anchor` the
// wParam of a version-4 icon (x low, y high, each signed 16-bit).
struct trayAction {
  enum kind { nothing, menu, restore } what = nothing;
  bool atCursor = false;  // open the menu at the mouse position instead of (x, y)
  int x = 0, y = 0;
};
trayAction trayEventAction(unsigned event, std::uintptr_t anchor, bool version4);

}  // namespace ui
