#include "ui/autostart.h"

#include <algorithm>

#include "platform/command_line.h"

namespace ui {

std::wstring autostartCommand(const std::wstring& programPath) {
  return platform::commandLine(programPath, {backgroundArgument});
}

bool startsWithWindows(runValue& value, const std::wstring& programPath) {
  if (programPath.empty()) return false;
  const std::optional<std::wstring> stored = value.read();
  return stored && *stored == autostartCommand(programPath);
}

bool toggleStartWithWindows(runValue& value, const std::wstring& programPath) {
  if (programPath.empty()) return false;
  if (startsWithWindows(value, programPath)) return value.remove();
  return value.write(autostartCommand(programPath));
}

bool startsInBackground(const std::vector<std::wstring>& arguments) {
  return std::find(arguments.begin(), arguments.end(), backgroundArgument) != arguments.end();
}

}  // namespace ui
