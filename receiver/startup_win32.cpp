// Start-up and the message loop of the receiver.
#include <windows.h>

#include <filesystem>

#include "language/localization.h"
#include "platform/tcp.h"
#include "platform/utf16.h"
#include "protocol/limits.h"
#include "receiver/dictation.h"
#include "receiver/microphone.h"
#include "receiver/pairing.h"
#include "receiver/startup.h"
#include "receiver/startup_steps.h"
#include "receiver/state_view.h"
#include "ui/desktop_win32.h"
#include "ui/tray.h"

namespace receiving {

namespace {

constexpr DWORD windowStyle = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // 0x02CA0000

HICON loadIcon(HINSTANCE module, int metric) { return ui::appIcon(module, GetSystemMetrics(metric)); }

void destroyIcon(HICON icon) {
  if (icon) DestroyIcon(icon);
}

bool registerClass(HINSTANCE module, HICON large, HICON small) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ui::proc;
  wc.hInstance = module;
  wc.hIcon = large;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = ui::windowClassName;
  wc.hIconSm = small;
  return RegisterClassExW(&wc) != 0;
}

HWND createMainWindow(HINSTANCE module, ui::desktop& d) {
  RECT outer{0, 0, ui::scaled(ui::layoutSize::clientWidth, ui::dpi), ui::scaled(ui::layoutSize::clientHeight, ui::dpi)};
  AdjustWindowRectEx(&outer, windowStyle, FALSE, 0);
  std::wstring title = platform::widen(language::localized(language::uiLanguage, "羽驿", "Tallowick Mobile"));
  return CreateWindowExW(0, ui::windowClassName, title.c_str(), windowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                         outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, module, &d);
}

void messageLoop(HWND window) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (ui::preTranslate(window, message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

constexpr const wchar_t* dictationSettingsFile = L"dictation.txt";

// The capture's thread and the transcription's reach the window only by posting.
dictationParts dictationFor(HWND window) {
  return {systemMicrophone(),
          [window](recordingEnd why) { PostMessageW(window, ui::dictationEndedMessage, static_cast<WPARAM>(why), 0); },
          [window] { PostMessageW(window, ui::dictationChangedMessage, 0, 0); }};
}

// Runs from the moment the window exists until the loop ends.
void runWindow(receiver& r, stateView& view, HWND window, HICON small, const std::filesystem::path& folder,
               std::unique_ptr<platform::tcpListener> listener, bool background) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  ui::createButtons(window, module);
  startModels(r, folder, [window] { PostMessageW(window, ui::modelChangedMessage, 0, 0); });
  ui::syncModel(window);
  ui::startTray(window, small);
  ui::syncControls(window);
  // Without a tray icon `startTray` has shown the window already: it is never left with neither.
  if (!background) ShowWindow(window, SW_SHOW);
  // Ends after the models' close below, which cancels a transcription it may be running; its
  // end then waits for that thread.
  dictation dictating(r, dictationFor(window));
  view.attachDictation(dictating, folder / dictationSettingsFile);
  ui::startDictationKey(window);
  startListening(r, std::move(listener));
  messageLoop(window);
  r.models.close();
}

}  // namespace

int runReceiver(receiver& r, bool background) {
  language::uiLanguage = language::uiLanguageFor(GetUserDefaultUILanguage());
  std::unique_ptr<platform::tcpListener> listener =
      platform::listenTcp(platform::ipv4Address{{0, 0, 0, 0}, protocol::receiverPort});
  if (!listener) {
    if (!ui::restoreExisting())
      ui::alert(language::localized(language::uiLanguage, "端口占用，请检查是否已启动", "Port busy. Already running?"));
    return 0;
  }
  std::filesystem::path folder = prepareDataFolder(r);
  if (!loadPairingKey(r)) {
    ui::alert(language::localized(language::uiLanguage, "无法保存配对信息", "Cannot save pairing"));
    return 0;
  }
  refresh(r);
  HINSTANCE module = GetModuleHandleW(nullptr);
  ui::initDisplay(module);
  HICON small = loadIcon(module, SM_CXSMICON);
  HICON large = loadIcon(module, SM_CXICON);
  stateView view(r);
  ui::desktop d(view);
  HWND window = registerClass(module, large, small) ? createMainWindow(module, d) : nullptr;
  if (window) runWindow(r, view, window, small, folder, std::move(listener), background);
  // The window and its tray icon are gone: nothing shows these icons any more.
  destroyIcon(small);
  destroyIcon(large);
  ui::releaseHeaderIcon();
  d.fonts.release();
  return 0;
}

}  // namespace receiving
