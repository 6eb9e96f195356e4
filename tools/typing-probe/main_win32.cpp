// typing-probe: the Windows side of the typing tests.
//   typing-probe focus                  prints "<regular 0|1> <app>" for the current focus
//   typing-probe type <hex UTF-8>       types the text into the current focus (exit 1 if refused)
//   typing-probe key <shortcut>         presses the shortcut in the current focus (exit 1 if refused)
//   typing-probe read <window class>    prints the text of the window's first edit child, UTF-8
//   typing-probe window <plain|password> <seconds>
//                                       shows a window with both boxes, one focused, for a while
//   typing-probe sink <seconds>         shows a window whose focused control only counts the
//                                       characters it receives (WM_APP answers the count,
//                                       WM_APP + 1 resets it)
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/utf16.h"
#include "receiver/focus.h"
#include "receiver/inject.h"

namespace {

// Child control ids, which CreateWindowW takes through its menu parameter.
constexpr int plainId = 1;
constexpr int passwordId = 2;
constexpr UINT sinkCount = WM_APP;
constexpr UINT sinkReset = WM_APP + 1;

// Shared by all messages to sinkProc; an LRESULT so that it can be returned as the answer itself.
LRESULT sinkCharacters = 0;

// Binary mode keeps "\n" from becoming "\r\n", so the bytes of a text read from an edit box arrive
// unchanged.
void print(const std::string& text) {
  _setmode(_fileno(stdout), _O_BINARY);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Two digits make one byte: "c3a9" gives 0xC3 0xA9, the UTF-8 form of one accented letter. A
// single digit left at the end is ignored.
std::string fromHex(const std::wstring& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(platform::narrow(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// Without a regular focus the line is "0 " with nothing after the space.
int showFocus() {
  const receiving::focusCapture c = receiving::current(receiving::systemInputServices());
  print(std::string(c.regular ? "1 " : "0 ") + (c.regular ? c.f.app : "") + "\n");
  return 0;
}

// Serves both "type" and "key", which differ only in mode. The focus captured here is handed to
// inject as the expected target; a focus that is not regular ends with 1 before anything is sent.
int typeInto(const std::string& text, receiving::injectMode mode) {
  receiving::inputServices& system = receiving::systemInputServices();
  const receiving::focusCapture c = receiving::current(system);
  if (!c.regular) return 1;
  return receiving::inject(system, c.f, text, mode) ? 0 : 1;
}

// Exit status 2 means no such window, 3 a window without an edit child.
int readText(const std::wstring& windowClass) {
  HWND window = FindWindowW(windowClass.c_str(), nullptr);
  if (!window) return 2;
  HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr);
  if (!edit) return 3;
  // The text is fetched by message because GetWindowTextW does not read the text of a control in
  // another process.
  const LRESULT length = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
  // One more element than the length, for the terminating null; the view below stops at that null.
  std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1);
  SendMessageW(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  print(platform::narrow(std::wstring_view(text.data())));
  return 0;
}

// The timer of runWindow and a close by the user take the same way out: DestroyWindow brings
// WM_DESTROY, whose quit message ends the loop in runWindow.
LRESULT CALLBACK probeProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER || msg == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

// WM_CHAR carries one UTF-16 unit, so a character outside the basic plane, sent as a surrogate
// pair, counts as 2. Other processes can send the count and reset messages to this control.
LRESULT CALLBACK sinkProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CHAR) {
    ++sinkCharacters;
    return 0;
  }
  if (msg == sinkCount) return sinkCharacters;
  if (msg == sinkReset) {
    sinkCharacters = 0;
    return 0;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

// The outer frame for both showWindow and showSink; its class must be registered before the window
// can be created.
HWND createProbeWindow(HINSTANCE instance) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = probeProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"TypingProbe";
  RegisterClassW(&wc);
  return CreateWindowW(L"TypingProbe", L"Typing probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 100, 320, 200, nullptr,
                       nullptr, instance, nullptr);
}

// SetFocus works only on windows of the calling thread, so the windows must be created on the
// thread that calls this. The timer counts milliseconds: 3 seconds become 3000.
int runWindow(HWND window, HWND focused, int seconds) {
  SetForegroundWindow(window);
  SetFocus(focused);
  SetTimer(window, 1, static_cast<UINT>(seconds) * 1000, nullptr);
  MSG msg;
  // GetMessageW returns 0 for the quit message and -1 on an error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Turns key messages into the WM_CHAR messages that sinkProc counts.
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

int showWindow(bool focusPassword, int seconds) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HWND window = createProbeWindow(instance);
  HWND plain = CreateWindowW(L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 280, 24, window,
                             reinterpret_cast<HMENU>(plainId), instance, nullptr);
  HWND password = CreateWindowW(L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_PASSWORD, 10, 50, 280, 24, window,
                                reinterpret_cast<HMENU>(passwordId), instance, nullptr);
  // One check at the end is enough, since creating a child window fails when its parent is null.
  if (!window || !plain || !password) return 2;
  return runWindow(window, focusPassword ? password : plain, seconds);
}

// The sink has a window class of its own so that its messages reach sinkProc, while the frame
// around it keeps probeProc and with it the timed exit.
int showSink(int seconds) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = sinkProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"TypingSink";
  RegisterClassW(&wc);
  HWND window = createProbeWindow(instance);
  HWND sink = CreateWindowW(L"TypingSink", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 280, 140, window, nullptr,
                            instance, nullptr);
  if (!window || !sink) return 2;
  return runWindow(window, sink, seconds);
}

}  // namespace

// Each command needs its exact number of arguments; anything else falls through to the usage text
// and status 2.
int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"focus" && argc == 2) return showFocus();
  if (command == L"type" && argc == 3) return typeInto(fromHex(argv[2]), receiving::injectMode::text);
  if (command == L"key" && argc == 3) return typeInto(platform::narrow(argv[2]), receiving::injectMode::shortcut);
  if (command == L"read" && argc == 3) return readText(argv[2]);
  if (command == L"sink" && argc == 3) return showSink(_wtoi(argv[2]));
  // Any word other than "password" puts the focus in the plain box.
  if (command == L"window" && argc == 4) return showWindow(std::wstring(argv[2]) == L"password", _wtoi(argv[3]));
  std::fputs(
      "usage: typing-probe focus | type <hex> | key <shortcut> | read <class> | window <plain|password> <s> | sink "
      "<s>\n",
      stderr);
  return 2;
}
