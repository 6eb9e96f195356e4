// The system's focus queries and keyboard injection: thin wrappers that gather
// answers and carry out requests; every decision over them is in portable code.
#include <windows.h>

#include <vector>

#include "platform/win32/owned_handle_win32.h"
#include "receiver/input_services.h"

namespace receiving {

namespace {

constexpr DWORD imagePathCapacity = 1024;
constexpr int classNameCapacity = 256;
constexpr DWORD guiThreadInfoSize = 48;  // GUITHREADINFO of a 32-bit process

// The wide Win32 calls below fill wchar_t buffers that are then read as char16_t, which needs both
// types to have the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::uintptr_t fromHandle(HWND w) { return reinterpret_cast<std::uintptr_t>(w); }

// The last sub-authority of the mandatory label of `process`'s token.
std::optional<std::uint32_t> tokenIntegrity(HANDLE process) {
  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken)) return std::nullopt;
  platform::ownedKernelHandle token(rawToken);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenIntegrityLevel, nullptr, 0, &size);
  if (size < sizeof(TOKEN_MANDATORY_LABEL)) return std::nullopt;
  std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD));  // aligned for the SID
  if (!GetTokenInformation(token.get(), TokenIntegrityLevel, buffer.data(), size, &size)) return std::nullopt;
  PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
  if (!sid || !IsValidSid(sid)) return std::nullopt;
  const UCHAR count = *GetSidSubAuthorityCount(sid);
  if (count == 0) return std::nullopt;
  return static_cast<std::uint32_t>(*GetSidSubAuthority(sid, count - 1u));
}

// A failed thread query leaves facts unchanged. When the thread has no focus window, threadInfo is
// still true, while className stays empty and style stays 0.
void readFocusedField(foregroundFacts& facts) {
  GUITHREADINFO info{};
  info.cbSize = guiThreadInfoSize;
  if (!GetGUIThreadInfo(facts.thread, &info)) return;
  facts.threadInfo = true;
  facts.focusWindow = fromHandle(info.hwndFocus);
  facts.activeWindow = fromHandle(info.hwndActive);
  if (!info.hwndFocus) return;
  wchar_t name[classNameCapacity];
  const int length = GetClassNameW(info.hwndFocus, name, classNameCapacity);
  if (length > 0) facts.className.assign(reinterpret_cast<const char16_t*>(name), static_cast<std::size_t>(length));
  facts.style = static_cast<std::uint32_t>(GetWindowLongW(info.hwndFocus, GWL_STYLE));
}

class windowsServices final : public inputServices {
public:
  foregroundFacts foreground() override {
    foregroundFacts facts;
    facts.ownPid = GetCurrentProcessId();
    HWND window = GetForegroundWindow();
    facts.window = fromHandle(window);
    DWORD pid = 0;
    facts.thread = window ? GetWindowThreadProcessId(window, &pid) : 0;
    facts.pid = pid;
    // Thread 0 must stop here: GetGUIThreadInfo takes it to mean the foreground thread, which may
    // by now belong to a different window.
    if (facts.thread != 0) readFocusedField(facts);
    return facts;
  }

  std::optional<std::u16string> imagePath(std::uint32_t pid) override {
    platform::ownedKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.get()) return std::nullopt;
    wchar_t path[imagePathCapacity];
    DWORD length = imagePathCapacity;
    if (!QueryFullProcessImageNameW(process.get(), 0, path, &length)) return std::nullopt;
    return std::u16string(reinterpret_cast<const char16_t*>(path), length);
  }

  // An elevated process usually refuses the token query: the level stays unknown.
  std::optional<std::uint32_t> integrityLevel(std::uint32_t pid) override {
    platform::ownedKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.get()) return std::nullopt;
    return tokenIntegrity(process.get());
  }

  // GetCurrentProcess returns a pseudo handle that needs no closing, so it is passed without a
  // processHandle.
  std::optional<std::uint32_t> ownIntegrityLevel() override { return tokenIntegrity(GetCurrentProcess()); }

  std::size_t send(const std::vector<keyEvent>& events) override {
    std::vector<INPUT> inputs(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      inputs[i].type = INPUT_KEYBOARD;
      inputs[i].ki.wVk = events[i].virtualKey;
      inputs[i].ki.wScan = events[i].scanCode;
      inputs[i].ki.dwFlags = events[i].flags;
      inputs[i].ki.time = 0;
      inputs[i].ki.dwExtraInfo = 0;
    }
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  }
};

}  // namespace

inputServices& windowsInputServices() {
  static windowsServices services;
  return services;
}

}  // namespace receiving
