// The single-instance wake-up's window calls.
#include "ui/single_instance_win32.h"

#include <windows.h>

#include "platform/win32/owned_handle_win32.h"
#include "ui/single_instance.h"
#include "ui/window_messages.h"

namespace ui {

namespace {

HWND toWindow(std::uintptr_t w) { return reinterpret_cast<HWND>(w); }

class win32Instance final : public instanceWindows {
public:
  std::uintptr_t findRunning() override {
    return reinterpret_cast<std::uintptr_t>(FindWindowW(windowClassName, nullptr));
  }
  std::uint32_t processOf(std::uintptr_t window) override {
    DWORD pid = 0;
    return GetWindowThreadProcessId(toWindow(window), &pid) ? pid : 0;
  }
  void allowForeground(std::uint32_t pid) override { AllowSetForegroundWindow(pid); }
  bool postRestore(std::uintptr_t window) override {
    return PostMessageW(toWindow(window), restoreMessage, 0, 0) != FALSE;
  }
  bool postQuit(std::uintptr_t window) override { return PostMessageW(toWindow(window), quitMessage, 0, 0) != FALSE; }
  bool waitForEnd(std::uintptr_t window, std::uint32_t pid, unsigned millis) override {
    if (const platform::ownedKernelHandle process(pid ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr); process)
      return WaitForSingleObject(process.get(), millis) == WAIT_OBJECT_0;
    // The process cannot be opened: the window's end is the best sign there is.
    for (unsigned waited = 0; IsWindow(toWindow(window)); waited += 100) {
      if (waited >= millis) return false;
      Sleep(100);
    }
    return true;
  }
};

}  // namespace

bool restoreExisting() {
  win32Instance windows;
  // The argument picks the portable overload, which decides the order of calls. The adapter holds
  // no state and lives for this one call.
  return restoreExisting(windows);
}

int quitExisting() {
  win32Instance windows;
  return quitStatus(quitExisting(windows, quitWaitMillis));
}

}  // namespace ui
