#pragma once
// The system services that focus capture and input injection need. On Windows they are thin wrappers over
// user32/kernel32; on the host the defaults report no focus, insert nothing and fail every mapping. Tests hand a
// receiver stand-ins.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace receiving {

// The raw answers of the foreground focus query, gathered as far as each call can be made.
struct foregroundFacts {
  std::uintptr_t window = 0;        // the foreground window; 0 when there is none
  std::uint32_t thread = 0;         // the thread that created `window`; 0 when the query failed
  std::uint32_t pid = 0;            // the process that owns `window`
  std::uint32_t ownPid = 0;         // the receiver's own process
  bool threadInfo = false;          // the GUI thread information of `thread` was read
  std::uintptr_t focusWindow = 0;   // that thread's keyboard-focus window, or 0
  std::uintptr_t activeWindow = 0;  // that thread's active window, or 0
  std::u16string className;         // the class name of `focusWindow`; empty when unknown
  std::uint32_t style = 0;          // the window style of `focusWindow`
};

// One synthesized keyboard event (an INPUT_KEYBOARD record; time and extra information are 0).
struct keyEvent {
  std::uint16_t virtualKey = 0;
  std::uint16_t scanCode = 0;
  std::uint32_t flags = 0;

  bool operator==(const keyEvent&) const = default;
};

class inputServices {
public:
  virtual ~inputServices() = default;
  virtual foregroundFacts foreground() = 0;
  // The full Win32 path of the image of process `pid`, or nothing when it cannot be read.
  virtual std::optional<std::u16string> imagePath(std::uint32_t pid) = 0;
  // The integrity level of process `pid`: the last sub-authority of its token's mandatory label
  // (0x1000 low, 0x2000 medium, 0x3000 high, 0x4000 system); nothing when it cannot be read.
  virtual std::optional<std::uint32_t> integrityLevel(std::uint32_t pid) = 0;
  // The receiver's own integrity level, read the same way.
  virtual std::optional<std::uint32_t> ownIntegrityLevel() = 0;
  // Inserts all `events` in one batch; returns how many the system inserted.
  virtual std::size_t send(const std::vector<keyEvent>& events) = 0;
};

// The system's own services.
inputServices& systemInputServices();

}  // namespace receiving
