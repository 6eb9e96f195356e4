// win-probe COMMAND ARGS... (prints UTF-8; exit status 0 on success, 1 when not found, 2 on usage)
//   count CLASS               number of top-level windows of CLASS
//   visible CLASS             1 when the first window of CLASS is visible, else 0
//   tray CLASS                1 when the notification area holds the window's icon (id 1), else 0
//   rect CLASS [ID]           screen rectangle "left top right bottom" of the window or its child ID
//   client CLASS              screen rectangle of the window's client area
//   caption CLASS ID          text of child ID
//   edit CLASS                text of the first "Edit" child (for example Notepad's)
//   front CLASS               makes the window the foreground window and focuses its first Edit child
//   box TITLE                 text of the message box titled TITLE
//   press TITLE ID            clicks button ID of the message box titled TITLE
//   focus TITLE               class of the control that has the focus in the dialog titled TITLE
//   answers CLASS             succeeds once the window's thread has answered a message (within
//                             10 s): it is back in a message loop, done with what came before
//   post CLASS MESSAGE W L    posts a message (numbers in decimal or 0x hex)
//   move CLASS X Y            moves the window's top-left corner to the screen point (X, Y)
//   resources CLASS [MS SECONDS]
//                             "PRIVATE HANDLES THREADS" of the process that owns the window
//                             (private bytes, open handles, threads); with MS and SECONDS one
//                             line every MS milliseconds for SECONDS seconds
#include <windows.h>
// After windows.h, which these need.
#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/utf16.h"

namespace {

constexpr int found = 0, missing = 1, usage = 2;

struct classSearch {
  std::wstring name;
  std::vector<HWND> windows;
};

BOOL CALLBACK collect(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<classSearch*>(data);
  wchar_t name[256];
  if (GetClassNameW(window, name, 256) && search->name == name) search->windows.push_back(window);
  return TRUE;
}

std::vector<HWND> windowsOf(const std::wstring& className) {
  classSearch search{className, {}};
  EnumWindows(collect, reinterpret_cast<LPARAM>(&search));
  return search.windows;
}

std::string textOf(HWND window) {
  int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return platform::narrow(text);
}

HWND messageBox(const std::wstring& title) {
  for (HWND box : windowsOf(L"#32770"))
    if (platform::widen(textOf(box)) == title && IsWindowVisible(box)) return box;
  return nullptr;
}

std::string boxText(HWND box) {
  std::string text;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[64];
    if (GetClassNameW(child, name, 64) && std::wstring(name) == L"Static" && GetWindowTextLengthW(child) > 0)
      text += textOf(child);
  }
  return text;
}

// The focus of the dialog's thread, when it is the dialog or one of its controls.
std::string focusIn(HWND box) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &info) || !info.hwndFocus) return {};
  if (info.hwndFocus != box && !IsChild(box, info.hwndFocus)) return {};
  wchar_t name[64];
  return GetClassNameW(info.hwndFocus, name, 64) ? platform::narrow(name) : std::string{};
}

long long number(const std::wstring& text) { return std::wcstoll(text.c_str(), nullptr, 0); }

DWORD threadsOf(DWORD processId) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  DWORD count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == processId) ++count;
  CloseHandle(snapshot);
  return count;
}

// The system's handle list (SystemExtendedHandleInformation, 64), one entry per open handle.
struct systemHandle {
  PVOID object;
  ULONG_PTR processId;
  ULONG_PTR value;
  ULONG grantedAccess;
  USHORT creatorBackTraceIndex;
  USHORT objectTypeIndex;
  ULONG attributes;
  ULONG reserved;
};
struct systemHandles {
  ULONG_PTR count;
  ULONG_PTR reserved;
  systemHandle handles[1];
};
constexpr SYSTEM_INFORMATION_CLASS systemExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(64);

// Counted in the system's handle list: Wine's GetProcessHandleCount reports 0 for another
// process, and its process list gives the size of the handle table, not the handles in it.
ULONG handlesOf(DWORD processId) {
  constexpr NTSTATUS lengthMismatch = static_cast<NTSTATUS>(0xC0000004);
  std::vector<unsigned char> list(1 << 20);
  ULONG needed = 0;
  NTSTATUS status;
  while ((status = NtQuerySystemInformation(systemExtendedHandleInformation, list.data(),
                                            static_cast<ULONG>(list.size()), &needed)) == lengthMismatch)
    list.resize(std::max<std::size_t>(list.size() * 2, needed));
  if (status != 0) return 0;
  const auto* all = reinterpret_cast<const systemHandles*>(list.data());
  ULONG count = 0;
  for (ULONG_PTR i = 0; i < all->count; ++i)
    if (all->handles[i].processId == processId) ++count;
  return count;
}

// One "PRIVATE HANDLES THREADS" line; false when the process cannot be read (it has ended).
// Private bytes are the commit charge, PagefileUsage: on Windows the same figure as
// PrivateUsage, and the one that Wine fills for another process (its resident anonymous memory).
bool printResources(HANDLE process, DWORD processId) {
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  DWORD status = 0;
  if (!GetExitCodeProcess(process, &status) || status != STILL_ACTIVE) return false;
  if (!GetProcessMemoryInfo(process, &memory, sizeof memory)) return false;
  std::printf("%llu %lu %lu\n", static_cast<unsigned long long>(memory.PagefileUsage), handlesOf(processId),
              threadsOf(processId));
  std::fflush(stdout);
  return true;
}

int resourcesOf(HWND window, const std::vector<std::wstring>& a) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (!process) return missing;
  DWORD interval = a.size() > 3 ? static_cast<DWORD>(number(a[2])) : 0;
  ULONGLONG until = GetTickCount64() + (a.size() > 3 ? static_cast<ULONGLONG>(number(a[3])) * 1000 : 0);
  bool printed = printResources(process, processId);
  while (printed && interval > 0 && GetTickCount64() < until) {
    Sleep(interval);
    printed = printResources(process, processId);
  }
  CloseHandle(process);
  return printed || interval > 0 ? found : missing;
}

int print(const std::string& text) {
  std::printf("%s\n", text.c_str());
  return found;
}

int run(const std::vector<std::wstring>& a) {
  if (a.size() < 2) return usage;
  const std::wstring& op = a[0];
  if (op == L"count") return print(std::to_string(windowsOf(a[1]).size()));
  if (op == L"box" || op == L"press" || op == L"focus") {
    HWND box = messageBox(a[1]);
    if (!box) return missing;
    if (op == L"box") return print(boxText(box));
    if (op == L"focus") {
      std::string focus = focusIn(box);
      return focus.empty() ? missing : print(focus);
    }
    if (a.size() < 3) return usage;
    HWND button = GetDlgItem(box, static_cast<int>(number(a[2])));
    if (!button) return missing;
    // The box ends with the id of the command it receives, as if the button had been clicked.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return found;
  }
  std::vector<HWND> windows = windowsOf(a[1]);
  if (windows.empty()) return missing;
  HWND window = windows.front();
  if (op == L"resources") return resourcesOf(window, a);
  if (op == L"answers") {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) ? found : missing;
  }
  if (op == L"visible") return print(IsWindowVisible(window) ? "1" : "0");
  if (op == L"tray") {
    // A change of nothing succeeds only for an icon that the notification area holds.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    return print(Shell_NotifyIconW(NIM_MODIFY, &data) ? "1" : "0");
  }
  if (op == L"rect") {
    HWND target = a.size() > 2 ? GetDlgItem(window, static_cast<int>(number(a[2]))) : window;
    RECT r{};
    if (!target || !GetWindowRect(target, &r)) return missing;
    return print(std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
                 std::to_string(r.bottom));
  }
  if (op == L"client") {
    RECT r{};
    GetClientRect(window, &r);
    POINT corner{0, 0};
    ClientToScreen(window, &corner);
    return print(std::to_string(corner.x) + " " + std::to_string(corner.y) + " " + std::to_string(corner.x + r.right) +
                 " " + std::to_string(corner.y + r.bottom));
  }
  if (op == L"caption" && a.size() > 2) {
    HWND child = GetDlgItem(window, static_cast<int>(number(a[2])));
    return child ? print(textOf(child)) : missing;
  }
  HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr);
  if (op == L"edit") {
    if (!edit) return missing;
    int length = static_cast<int>(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(edit, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return print(platform::narrow(text));
  }
  if (op == L"front") {
    SetForegroundWindow(window);
    if (edit) {
      DWORD thread = GetWindowThreadProcessId(window, nullptr);
      AttachThreadInput(GetCurrentThreadId(), thread, TRUE);
      SetFocus(edit);
      AttachThreadInput(GetCurrentThreadId(), thread, FALSE);
    }
    return found;
  }
  if (op == L"move" && a.size() > 3) {
    BOOL moved = SetWindowPos(window, nullptr, static_cast<int>(number(a[2])), static_cast<int>(number(a[3])), 0, 0,
                              SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return moved ? found : missing;
  }
  if (op == L"post" && a.size() > 4) {
    BOOL posted = PostMessageW(window, static_cast<UINT>(number(a[2])), static_cast<WPARAM>(number(a[3])),
                               static_cast<LPARAM>(number(a[4])));
    return posted ? found : missing;
  }
  return usage;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  int status = run(args);
  if (status == usage) std::fprintf(stderr, "win-probe: unknown command or missing arguments\n");
  return status;
}
