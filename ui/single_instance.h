#pragma once
// A second start wakes the running instance, and a start with "--quit" (the installer's and
// uninstaller's way too) asks it to end: the order of the window calls is decided here, the
// calls themselves are the Win32 adapter's (or a test's stand-in).
#include <cstdint>
#include <string>
#include <vector>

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
  // Posts `quitMessage` to `window`; false when the post failed.
  virtual bool postQuit(std::uintptr_t window) = 0;
  // Waits up to `millis` for the instance to end: its process `pid`, or its `window` when the
  // process is unknown (0). True once it has ended.
  virtual bool waitForEnd(std::uintptr_t window, std::uint32_t pid, unsigned millis) = 0;
};

// Finds the running instance, lets its process take the foreground (Windows grants it only to a
// process that the foreground one, this second start, allows), then asks it to restore its
// window. True only when a window was found and the post succeeded.
bool restoreExisting(instanceWindows& windows);

// The argument that asks the running instance to end instead of starting another.
inline constexpr const wchar_t* quitArgument = L"--quit";
// How long "--quit" waits for the running instance to end.
inline constexpr unsigned quitWaitMillis = 10000;
// True when the program's arguments (without the program name) ask for a quit.
bool asksToQuit(const std::vector<std::wstring>& arguments);

enum class quitOutcome { notRunning, ended, stillRunning };
// Asks the running instance to end (the same as its tray menu's Exit) and waits up to `millis`.
// The process is found before the post: once it ends, its window can no longer tell it.
quitOutcome quitExisting(instanceWindows& windows, unsigned millis);
// The exit status of "--quit": 0 when no instance runs any more, 1 when one still does.
int quitStatus(quitOutcome outcome);

}  // namespace ui
