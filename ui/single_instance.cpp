#include "ui/single_instance.h"

#include <algorithm>

namespace ui {

bool restoreExisting(instanceWindows& windows) {
  const std::uintptr_t running = windows.findRunning();
  if (running == 0) return false;
  // Before the post: the first instance calls SetForegroundWindow as soon as it gets the message.
  if (const std::uint32_t pid = windows.processOf(running)) windows.allowForeground(pid);
  return windows.postRestore(running);
}

bool asksToQuit(const std::vector<std::wstring>& arguments) {
  return std::find(arguments.begin(), arguments.end(), quitArgument) != arguments.end();
}

quitOutcome quitExisting(instanceWindows& windows, unsigned millis) {
  const std::uintptr_t running = windows.findRunning();
  if (running == 0) return quitOutcome::notRunning;
  const std::uint32_t pid = windows.processOf(running);
  // A post fails too when the window has just gone: the instance ended on its own.
  if (!windows.postQuit(running)) return windows.findRunning() == 0 ? quitOutcome::ended : quitOutcome::stillRunning;
  return windows.waitForEnd(running, pid, millis) ? quitOutcome::ended : quitOutcome::stillRunning;
}

int quitStatus(quitOutcome outcome) { return outcome == quitOutcome::stillRunning ? 1 : 0; }

}  // namespace ui
