/*
 * Decides what the notification icon shows and does, without calling Windows itself. The caller
 * passes in the state it keeps, gets back a new state, a text, a list of items or an action, and
 * carries that out. Shell calls go through the trayShell interface, so their order and the
 * reaction to failures are fixed here.
 */
#include "ui/tray.h"

#include "language/localization.h"

namespace ui {

namespace {
constexpr unsigned wmContextMenu = 0x7B, wmLButtonUp = 0x202, wmRButtonUp = 0x205;
constexpr unsigned ninSelect = 0x400, ninKeySelect = 0x401;
}  // namespace

trayIconState refreshTrayIcon(trayShell& shell, trayIconState now) {
  if (now.added && shell.modify()) return now;
  now.added = shell.add() || shell.modify();
  // Version 4 is requested again after each add, since a new icon starts with the old behaviour. A
  // plain refresh returned earlier and keeps its flag.
  if (now.added) now.version4 = shell.setVersion4();
  return now;
}

std::string trayTooltip(const std::string& language, bool paused, bool hasAddress) {
  std::string status = paused       ? language::localized(language, "已暂停", "Paused")
                       : hasAddress ? language::localized(language, "接收中", "Listening")
                                    : language::localized(language, "等待网络", "Waiting for network");
  return language::localized(language, "羽驿", "Tallowick Mobile") + " \u00B7 " + status;
}

std::vector<trayMenuItem> trayMenuItems(const std::string& language, bool paused, bool startsWithWindows) {
  return {
      {cmdOpen, language::localized(language, "打开羽驿(&O)", "&Open Tallowick Mobile"), false, true},
      {2,
       paused ? language::localized(language, "恢复接收(&R)", "&Resume input")
              : language::localized(language, "暂停接收(&P)", "&Pause input"),
       false, false},
      {3, language::localized(language, "撤销所有配对(&V)…", "Re&voke all pairings…"), false, false},
      {cmdStartWithWindows, language::localized(language, "开机时启动(&S)", "&Start with Windows"), false, false,
       startsWithWindows},
      {0, {}, true, false},
      {cmdExit, language::localized(language, "退出羽驿(&X)", "E&xit Tallowick Mobile"), false, false},
  };
}

trayAction trayEventAction(unsigned event, std::uintptr_t anchor, bool version4) {
  trayAction action;
  if (event == wmContextMenu || event == wmRButtonUp) {
    // Version 4 sends WM_CONTEXTMENU for the same click that also sends WM_RBUTTONUP.
    if (version4 && event == wmRButtonUp) return action;
    action.what = trayAction::menu;
    // The cast to a signed type keeps positions left of or above the primary monitor: a low word
    // of 0xFF38 becomes -200, not 65336.
    action.x = static_cast<std::int16_t>(anchor & 0xFFFF);
    action.y = static_cast<std::int16_t>((anchor >> 16) & 0xFFFF);
    // Without version 4 the anchor carries the icon's id, not a position, so the mouse position is
    // used.
    action.atCursor = !version4 || (action.x == -1 && action.y == -1);
    return action;
  }
  if (event == wmLButtonUp || event == ninSelect || event == ninKeySelect) action.what = trayAction::restore;
  return action;
}

}  // namespace ui
