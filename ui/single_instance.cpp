#include "ui/single_instance.h"

namespace ui {

bool restoreExisting(instanceWindows& windows) {
  const std::uintptr_t running = windows.findRunning();
  if (running == 0) return false;
  // Before the post: the first instance calls SetForegroundWindow as soon as it gets the message.
  if (const std::uint32_t pid = windows.processOf(running)) windows.allowForeground(pid);
  return windows.postRestore(running);
}

}  // namespace ui
