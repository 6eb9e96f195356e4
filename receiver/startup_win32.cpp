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
#include "platform/win32/owned_handle_win32.h"
#include "ui/icons_win32.h"
#include "ui/main_window_win32.h"
#include "ui/message_box_win32.h"
#include "ui/painter_win32.h"
#include "ui/single_instance_win32.h"
#include "ui/window_messages.h"

namespace receiving {

namespace {

// Without WS_THICKFRAME and WS_MAXIMIZEBOX the window has no sizing border or maximize button. The
// size calculation and the creation call must use the same style, or the client area comes out the
// wrong size.
constexpr DWORD windowStyle = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // 0x02CA0000

platform::ownedIcon loadIcon(HINSTANCE module, int metric) {
  return platform::ownedIcon(ui::appIcon(module, GetSystemMetrics(metric)));
}

bool registerClass(HINSTANCE module, HICON large, HICON small) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ui::mainWindow::procedure;
  wc.hInstance = module;
  wc.hIcon = large;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = ui::windowClassName;
  wc.hIconSm = small;
  return RegisterClassExW(&wc) != 0;
}

HWND createMainWindow(HINSTANCE module, ui::mainWindow& main) {
  const ui::displayChoice& display = main.display();
  RECT outer{0, 0, ui::scaled(ui::layoutSize::clientWidth, display.dpi),
             ui::scaled(ui::layoutSize::clientHeight, display.dpi)};
  AdjustWindowRectEx(&outer, windowStyle, FALSE, 0);
  std::wstring title = platform::widen(language::localized(display.language, "羽驿", "Tallowick Mobile"));
  return CreateWindowExW(0, ui::windowClassName, title.c_str(), windowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                         outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, module, &main);
}

void messageLoop(ui::mainWindow& main) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (main.preTranslate(message)) continue;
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
void runWindow(receiver& r, stateView& view, ui::mainWindow& main, HICON small, const std::filesystem::path& folder,
               std::unique_ptr<platform::tcpListener> listener, bool background) {
  HWND window = main.handle();
  main.createButtons(GetModuleHandleW(nullptr));
  startModels(r, folder, [window] { PostMessageW(window, ui::modelChangedMessage, 0, 0); });
  main.syncModel();
  main.startTray(small);
  main.syncControls();
  // Without a tray icon `startTray` has shown the window already: it is never left with neither.
  if (!background) ShowWindow(window, SW_SHOW);
  // Ends after the models' close below, which cancels a transcription it may be running; its
  // end then waits for that thread.
  dictation dictating(r, dictationFor(window));
  view.attachDictation(dictating, folder / dictationSettingsFile);
  main.startDictationKey();
  startListening(r, std::move(listener));
  messageLoop(main);
  r.models.close();
}

}  // namespace

int runReceiver(receiver& r, bool background) {
  r.uiLanguage = language::uiLanguageFor(GetUserDefaultUILanguage());
  std::unique_ptr<platform::tcpListener> listener =
      platform::listenTcp(platform::ipv4Address{{0, 0, 0, 0}, protocol::receiverPort});
  if (!listener) {
    if (!ui::restoreExisting())
      ui::alert(language::localized(r.uiLanguage, "端口占用，请检查是否已启动", "Port busy. Already running?"));
    return 0;
  }
  std::filesystem::path folder = prepareDataFolder(r);
  if (!loadPairingKey(r)) {
    ui::alert(language::localized(r.uiLanguage, "无法保存配对信息", "Cannot save pairing"));
    return 0;
  }
  refresh(r);
  HINSTANCE module = GetModuleHandleW(nullptr);
  // Destroyed after the window object, once the window and its tray icon that show them are gone.
  const platform::ownedIcon small = loadIcon(module, SM_CXSMICON);
  const platform::ownedIcon large = loadIcon(module, SM_CXICON);
  stateView view(r);
  ui::mainWindow main(view, {r.uiLanguage, ui::screenDpi()}, module);
  HWND window = registerClass(module, large.get(), small.get()) ? createMainWindow(module, main) : nullptr;
  if (window) runWindow(r, view, main, small.get(), folder, std::move(listener), background);
  return 0;
}

}  // namespace receiving
