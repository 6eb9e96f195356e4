// The notification icon: adding and refreshing it, its events, close-to-tray and its menu.
#include "ui/desktop_win32.h"

#include <cstring>
#include <memory>
#include <vector>

#include "language/localization.h"
#include "platform/utf16.h"
#include "ui/recording_icon.h"
#include "ui/autostart.h"
#include "ui/receiver_view.h"
#include "ui/tray.h"
#include "ui/window_state.h"

namespace ui {

namespace {

constexpr UINT trayIconId = 1;
constexpr UINT trayFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
constexpr UINT menuFlags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON;

#ifndef _WIN64
static_assert(sizeof(NOTIFYICONDATAW) == 956, "the full icon record, version-4 fields included");
#endif

UINT taskbarCreatedMessage = 0;  // registered once for the process

}  // namespace

HICON recordingTrayIcon(int size) {
  const std::vector<std::uint32_t> pixels = recordingIconPixels(size);
  if (pixels.empty()) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = size;
  header.bV5Height = -size;  // top row first
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  HICON icon = nullptr;
  if (colour && mask && bits) {
    std::memcpy(bits, pixels.data(), pixels.size() * sizeof pixels[0]);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    icon = CreateIconIndirect(&info);
  }
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
  return icon;
}

namespace {

HICON shownIcon(desktop& d) {
  if (!d.state.receiver.dictationRecording()) return d.trayIcon;
  if (!d.recordingIcon) d.recordingIcon = recordingTrayIcon(GetSystemMetrics(SM_CXSMICON));
  return d.recordingIcon ? d.recordingIcon : d.trayIcon;
}

NOTIFYICONDATAW trayData(HWND window) {
  desktop& d = desktopOf(window);
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = trayIconId;
  data.uFlags = trayFlags;
  data.uCallbackMessage = trayCallbackMessage;
  data.hIcon = shownIcon(d);
  receiverView& receiver = d.state.receiver;
  std::wstring tip =
      platform::widen(trayTooltip(language::uiLanguage, receiver.inputPaused(), receiver.addressCount() > 0,
                                  receiver.dictationRecording()));
  lstrcpynW(data.szTip, tip.c_str(), static_cast<int>(tooltipUnits));
  return data;
}

// The shell calls for the icon of `window`, each with a fresh record.
class shellIcon : public trayShell {
public:
  explicit shellIcon(HWND window) : window_(window) {}
  bool add() override { return call(NIM_ADD, 0); }
  bool modify() override { return call(NIM_MODIFY, 0); }
  bool setVersion4() override { return call(NIM_SETVERSION, NOTIFYICON_VERSION_4); }

private:
  bool call(DWORD message, UINT version) {
    NOTIFYICONDATAW data = trayData(window_);
    data.uVersion = version;
    return desktopOf(window_).trayNotify(message, &data) != FALSE;
  }
  HWND window_;
};

void onIconEvent(HWND window, WPARAM wParam, LPARAM lParam) {
  if (!IsWindowEnabled(window)) return;  // a message box of the window is open
  trayAction action =
      trayEventAction(LOWORD(lParam), static_cast<std::uintptr_t>(wParam), desktopOf(window).trayVersion4);
  if (action.what == trayAction::restore) {
    restoreWindow(window);
  } else if (action.what == trayAction::menu) {
    POINT at{action.x, action.y};
    if (action.atCursor) GetCursorPos(&at);
    trayMenu(window, at.x, at.y);
  }
}

bool isMinimize(UINT message, WPARAM wParam) {
  return (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MINIMIZE) ||
         (message == WM_SIZE && wParam == SIZE_MINIMIZED);
}

// Close and minimize hide the window while the icon exists. Returns true when handled.
bool onCloseOrMinimize(HWND window, UINT message) {
  hidePairing(window);
  updateTray(window);
  if (desktopOf(window).state.trayAdded) {
    ShowWindow(window, SW_HIDE);
    return true;
  }
  if (message != WM_CLOSE) return false;
  std::string question = language::localized(language::uiLanguage, "无法创建托盘图标。要退出羽驿并停止接收吗？",
                                             "The tray icon is unavailable. Quit and stop receiving input?");
  if (ask(window, question)) DestroyWindow(window);
  return true;
}

void onDestroy(HWND window) {
  desktop& d = desktopOf(window);
  KillTimer(window, trayRetryTimer);
  NOTIFYICONDATAW data = trayData(window);
  d.trayNotify(NIM_DELETE, &data);
  d.state.trayAdded = false;
  if (d.recordingIcon) DestroyIcon(d.recordingIcon);
  d.recordingIcon = nullptr;
}

// The Run value is read again for every menu, so a change made elsewhere shows at once.
bool startsWithWindowsNow() {
  std::unique_ptr<runValue> value = startupRunValue();
  return startsWithWindows(*value, ownProgramPath());
}

void chooseStartWithWindows() {
  std::unique_ptr<runValue> value = startupRunValue();
  if (!toggleStartWithWindows(*value, ownProgramPath()))
    alert(language::localized(language::uiLanguage, "无法更改开机时启动的设置。", "Start with Windows could not be changed."));
}

// A dictation setting chosen in the menu: stored, and the key registered anew.
void chooseDictationSetting(HWND window, int chosen) {
  receiverView& receiver = desktopOf(window).state.receiver;
  dictationSettings settings = receiver.dictationChoice();
  const std::string keyBefore = settings.hotkey;
  chooseDictation(settings, chosen);
  receiver.chooseDictation(settings);
  if (settings.hotkey != keyBefore) startDictationKey(window);
}

// Adds `items` to `menu`; an item with a submenu opens one made the same way.
void appendItems(HMENU menu, const std::vector<trayMenuItem>& items) {
  for (const trayMenuItem& item : items) {
    if (item.separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED) | (item.enabled ? MF_ENABLED : MF_GRAYED);
    UINT_PTR id = static_cast<UINT_PTR>(item.command);
    if (!item.submenu.empty()) {
      HMENU submenu = CreatePopupMenu();
      if (!submenu) continue;
      appendItems(submenu, item.submenu);
      flags |= MF_POPUP;
      id = reinterpret_cast<UINT_PTR>(submenu);  // destroyed with the menu it belongs to
    }
    AppendMenuW(menu, flags, id, platform::widen(item.text).c_str());
    if (item.isDefault) SetMenuDefaultItem(menu, static_cast<UINT>(item.command), FALSE);
  }
}

void carryOut(HWND window, int chosen) {
  if (chosen >= cmdHotkeyFirst && chosen <= cmdSpeechChinese) {
    chooseDictationSetting(window, chosen);
    return;
  }
  switch (chosen) {
    case 2: SendMessageW(window, WM_COMMAND, 2, 0); break;
    case 3:
      restoreWindow(window);  // the question needs the window
      SendMessageW(window, WM_COMMAND, 3, 0);
      break;
    case cmdOpen: restoreWindow(window); break;
    case cmdStartWithWindows: chooseStartWithWindows(); break;
    case cmdExit: DestroyWindow(window); break;
    default: {
      NOTIFYICONDATAW data = trayData(window);
      desktopOf(window).trayNotify(NIM_SETFOCUS, &data);
    }
  }
}

}  // namespace

void startTray(HWND window, HICON icon) {
  taskbarCreatedMessage = RegisterWindowMessageW(L"TaskbarCreated");
  desktopOf(window).trayIcon = icon ? icon : LoadIconW(nullptr, IDI_APPLICATION);
  updateTray(window);
}

void updateTray(HWND window) {
  desktop& d = desktopOf(window);
  shellIcon shell(window);
  trayIconState now = refreshTrayIcon(shell, {d.state.trayAdded, d.trayVersion4});
  d.state.trayAdded = now.added;
  d.trayVersion4 = now.version4;
  if (d.state.trayAdded) {
    KillTimer(window, trayRetryTimer);
  } else {
    SetTimer(window, trayRetryTimer, trayRetryMillis, nullptr);
    // Never run with neither a window nor an icon.
    if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOWNOACTIVATE);
  }
  InvalidateRect(window, nullptr, FALSE);
}

bool trayMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  if (message == restoreMessage) {
    restoreWindow(window);
    return true;
  }
  if (message == quitMessage) {  // the tray menu's Exit, asked from outside
    DestroyWindow(window);
    return true;
  }
  if (message == trayCallbackMessage) {
    onIconEvent(window, wParam, lParam);
    return true;
  }
  if (message == WM_CLOSE || isMinimize(message, wParam)) return onCloseOrMinimize(window, message);
  if ((taskbarCreatedMessage != 0 && message == taskbarCreatedMessage) ||
      (message == WM_TIMER && wParam == trayRetryTimer)) {
    updateTray(window);
    return true;
  }
  if (message == WM_DESTROY) onDestroy(window);
  return false;
}

void trayMenu(HWND window, int x, int y) {
  HMENU menu = CreatePopupMenu();
  if (!menu) {
    restoreWindow(window);
    return;
  }
  receiverView& receiver = desktopOf(window).state.receiver;
  std::vector<trayMenuItem> items = trayMenuItems(language::uiLanguage, receiver.inputPaused(), startsWithWindowsNow());
  const dictationSettings dictating = receiver.dictationChoice();
  // Before "Start with Windows", which stays the item above the separator that sets Exit apart.
  items.insert(items.end() - 3, dictationMenu(language::uiLanguage, dictating,
                                              speechLanguageFor(dictating, language::uiLanguage),
                                              receiver.microphonePresent()));
  appendItems(menu, items);
  SetForegroundWindow(window);
  int chosen = static_cast<int>(TrackPopupMenu(menu, menuFlags, x, y, 0, window, nullptr));
  PostMessageW(window, WM_NULL, 0, 0);
  carryOut(window, chosen);
  DestroyMenu(menu);
}

}  // namespace ui
