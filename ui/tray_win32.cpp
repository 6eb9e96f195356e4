// The main window's notification icon: adding and refreshing it, its events, close-to-tray and
// its menu.
#include <memory>
#include <vector>

#include "language/localization.h"
#include "platform/utf16.h"
#include "ui/autostart.h"
#include "ui/autostart_win32.h"
#include "ui/controls.h"
#include "ui/icons_win32.h"
#include "ui/main_window_win32.h"
#include "ui/message_box_win32.h"
#include "ui/tray.h"

namespace ui {

namespace {

constexpr UINT trayIconId = 1;
constexpr UINT trayFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
constexpr UINT menuFlags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON;

#ifndef _WIN64
static_assert(sizeof(NOTIFYICONDATAW) == 956, "the full icon record, version-4 fields included");
#endif

// The Run value is read again for every menu, so a change made elsewhere shows at once.
bool startsWithWindowsNow() {
  std::unique_ptr<runValue> value = startupRunValue();
  return startsWithWindows(*value, ownProgramPath());
}

// Adds `items` to `menu`; an item with a submenu opens one made the same way.
void appendItems(HMENU menu, const std::vector<trayMenuItem>& items) {
  for (const trayMenuItem& item : items) {
    if (item.separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED) | (item.enabled ? MF_ENABLED : MF_GRAYED);
    platform::ownedMenu submenu;
    UINT_PTR id = static_cast<UINT_PTR>(item.command);
    if (!item.submenu.empty()) {
      submenu.reset(CreatePopupMenu());
      if (!submenu) continue;
      appendItems(submenu.get(), item.submenu);
      flags |= MF_POPUP;
      id = reinterpret_cast<UINT_PTR>(submenu.get());
    }
    // Once attached, a submenu is destroyed with the menu it belongs to.
    if (AppendMenuW(menu, flags, id, platform::widen(item.text).c_str())) submenu.release();
    if (item.isDefault) SetMenuDefaultItem(menu, static_cast<UINT>(item.command), FALSE);
  }
}

}  // namespace

// The shell calls for the window's icon, each with a fresh record.
class mainWindow::shellIcon : public trayShell {
public:
  explicit shellIcon(mainWindow& window) : window(window) {}
  bool add() override { return call(NIM_ADD, 0); }
  bool modify() override { return call(NIM_MODIFY, 0); }
  bool setVersion4() override { return call(NIM_SETVERSION, NOTIFYICON_VERSION_4); }

private:
  bool call(DWORD message, UINT version) {
    NOTIFYICONDATAW data = window.trayData();
    data.uVersion = version;
    return window.trayNotify_(message, &data) != FALSE;
  }
  mainWindow& window;
};

HICON mainWindow::shownTrayIcon() {
  if (!state_.receiver.dictationRecording()) return trayIcon_;
  if (!recordingIcon_) recordingIcon_.reset(recordingTrayIcon(GetSystemMetrics(SM_CXSMICON)));
  return recordingIcon_ ? recordingIcon_.get() : trayIcon_;
}

NOTIFYICONDATAW mainWindow::trayData() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = trayIconId;
  data.uFlags = trayFlags;
  data.uCallbackMessage = trayCallbackMessage;
  data.hIcon = shownTrayIcon();
  receiverView& receiver = state_.receiver;
  std::wstring tip = platform::widen(trayTooltip(display_.language, receiver.inputPaused(), receiver.addressCount() > 0,
                                                 receiver.dictationRecording()));
  lstrcpynW(data.szTip, tip.c_str(), static_cast<int>(tooltipUnits));
  return data;
}

void mainWindow::startTray(HICON icon) {
  taskbarCreatedMessage_ = RegisterWindowMessageW(L"TaskbarCreated");
  trayIcon_ = icon ? icon : LoadIconW(nullptr, IDI_APPLICATION);
  updateTray();
}

void mainWindow::updateTray() {
  shellIcon shell(*this);
  trayIconState now = refreshTrayIcon(shell, {state_.trayAdded, trayVersion4_});
  state_.trayAdded = now.added;
  trayVersion4_ = now.version4;
  if (state_.trayAdded) {
    KillTimer(window_, trayRetryTimer);
  } else {
    SetTimer(window_, trayRetryTimer, trayRetryMillis, nullptr);
    // Never run with neither a window nor an icon.
    if (!IsWindowVisible(window_)) ShowWindow(window_, SW_SHOWNOACTIVATE);
  }
  InvalidateRect(window_, nullptr, FALSE);
}

void mainWindow::onIconEvent(WPARAM wParam, LPARAM lParam) {
  if (!IsWindowEnabled(window_)) return;  // a message box of the window is open
  trayAction action = trayEventAction(LOWORD(lParam), static_cast<std::uintptr_t>(wParam), trayVersion4_);
  if (action.what == trayAction::restore) {
    restore();
  } else if (action.what == trayAction::menu) {
    POINT at{action.x, action.y};
    if (action.atCursor) GetCursorPos(&at);
    trayMenu(at.x, at.y);
  }
}

// Close and minimize hide the window while the icon exists. Returns true when handled.
bool mainWindow::onCloseOrMinimize(UINT message) {
  hidePairing();
  updateTray();
  if (state_.trayAdded) {
    ShowWindow(window_, SW_HIDE);
    return true;
  }
  if (message != WM_CLOSE) return false;
  std::string question = language::localized(display_.language, "无法创建托盘图标。要退出羽驿并停止接收吗？",
                                             "The tray icon is unavailable. Quit and stop receiving input?");
  if (ask(window_, question)) DestroyWindow(window_);
  return true;
}

void mainWindow::removeTrayIcon() {
  KillTimer(window_, trayRetryTimer);
  NOTIFYICONDATAW data = trayData();
  trayNotify_(NIM_DELETE, &data);
  state_.trayAdded = false;
  recordingIcon_.close();
}

void mainWindow::chooseStartWithWindows() {
  std::unique_ptr<runValue> value = startupRunValue();
  if (!toggleStartWithWindows(*value, ownProgramPath()))
    alert(language::localized(display_.language, "无法更改开机时启动的设置。",
                              "Start with Windows could not be changed."));
}

// A dictation setting chosen in the menu: stored, and the key registered anew.
void mainWindow::chooseDictationSetting(int chosen) {
  receiverView& receiver = state_.receiver;
  dictationSettings settings = receiver.dictationChoice();
  const std::string keyBefore = settings.hotkey;
  chooseDictation(settings, chosen);
  receiver.chooseDictation(settings);
  if (settings.hotkey != keyBefore) startDictationKey();
}

void mainWindow::carryOut(int chosen) {
  if (chosen >= cmdHotkeyFirst && chosen <= cmdSpeechChinese) {
    chooseDictationSetting(chosen);
    return;
  }
  switch (chosen) {
    case cmdPause: SendMessageW(window_, WM_COMMAND, cmdPause, 0); break;
    case cmdRevoke:
      restore();  // the question needs the window
      SendMessageW(window_, WM_COMMAND, cmdRevoke, 0);
      break;
    case cmdOpen: restore(); break;
    case cmdStartWithWindows: chooseStartWithWindows(); break;
    case cmdExit: DestroyWindow(window_); break;
    default: {
      NOTIFYICONDATAW data = trayData();
      trayNotify_(NIM_SETFOCUS, &data);
    }
  }
}

void mainWindow::trayMenu(int x, int y) {
  const platform::ownedMenu menu(CreatePopupMenu());
  if (!menu) {
    restore();
    return;
  }
  receiverView& receiver = state_.receiver;
  const std::string& language = display_.language;
  std::vector<trayMenuItem> items = trayMenuItems(language, receiver.inputPaused(), startsWithWindowsNow());
  const dictationSettings dictating = receiver.dictationChoice();
  // Before "Start with Windows", which stays the item above the separator that sets Exit apart.
  items.insert(items.end() - 3, dictationMenu(language, dictating, speechLanguageFor(dictating, language),
                                              receiver.microphonePresent()));
  appendItems(menu.get(), items);
  SetForegroundWindow(window_);
  int chosen = static_cast<int>(TrackPopupMenu(menu.get(), menuFlags, x, y, 0, window_, nullptr));
  PostMessageW(window_, WM_NULL, 0, 0);
  carryOut(chosen);
}

}  // namespace ui
