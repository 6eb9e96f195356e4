// The single-instance wake-up's window calls.
#include <windows.h>

#include "ui/desktop_win32.h"
#include "ui/single_instance.h"
#include "ui/tray.h"

namespace ui {

namespace {

HWND toWindow(std::uintptr_t w) { return reinterpret_cast<HWND>(w); }

class win32Instance final : public instanceWindows {
public:
  std::uintptr_t findRunning() override { return reinterpret_cast<std::uintptr_t>(FindWindowW(windowClassName, nullptr)); }
  std::uint32_t processOf(std::uintptr_t window) override {
    DWORD pid = 0;
    // The call returns a thread id, or 0 when the window no longer exists. The 0 passed on then
    // makes restoreExisting skip allowForeground, yet still try the post.
    return GetWindowThreadProcessId(toWindow(window), &pid) ? pid : 0;
  }
  void allowForeground(std::uint32_t pid) override { AllowSetForegroundWindow(pid); }
  bool postRestore(std::uintptr_t window) override {
    return PostMessageW(toWindow(window), restoreMessage, 0, 0) != FALSE;
  }
};

}  // namespace

bool restoreExisting() {
  win32Instance windows;
  // The argument picks the portable overload, which decides the order of calls. The adapter holds
  // no state and lives for this one call.
  return restoreExisting(windows);
}

}  // namespace ui
