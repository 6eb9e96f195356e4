// stubborn-window SECONDS: a top-level window of the receiver's class ("TallowickMobile") that
// ignores every message asking it to end, for SECONDS seconds; then it exits on its own.
#include <windows.h>

#include <cwchar>

namespace {

LRESULT CALLBACK ignoreEnding(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE || message == WM_APP + 74) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const unsigned seconds = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 30;
  WNDCLASSW wc{};
  wc.lpfnWndProc = ignoreEnding;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TallowickMobile";
  if (!RegisterClassW(&wc)) return 1;
  if (!CreateWindowExW(0, wc.lpszClassName, L"stubborn", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, wc.hInstance,
                       nullptr))
    return 1;
  SetTimer(nullptr, 0, seconds * 1000, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER) break;
    DispatchMessageW(&message);
  }
  return 0;
}
