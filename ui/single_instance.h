#pragma once
// A second start wakes the running instance: the order of the window calls is decided here, the
// calls themselves are the Win32 adapter's (or a test's stand-in).
#include <cstdint>

namespace ui {

// The window services the wake-up needs. Windows are carried as integers.
class instanceWindows {
public:
  virtual ~instanceWindows() = default;
  // The running instance's main window (class "TallowickMobile"); 0 when there is none.
  virtual std::uintptr_t findRunning() = 0;
  // The process that owns `window`; 0 when it cannot be told.
  virtual std::uint32_t processOf(std::uintptr_t window) = 0;
  // AllowSetForegroundWindow for process `pid`; its result changes nothing here.
  virtual void allowForeground(std::uint32_t pid) = 0;
  // Posts `restoreMessage` to `window`; false when the post failed.
  virtual bool postRestore(std::uintptr_t window) = 0;
};

// Finds the running instance, lets its process take the foreground (Windows grants it only to a
// process that the foreground one, this second start, allows), then asks it to restore its
// window. True only when a window was found and the post succeeded.
bool restoreExisting(instanceWindows& windows);

}  // namespace ui
