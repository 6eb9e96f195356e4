#include "ui/autostart.h"

#include <algorithm>
#include <string_view>

#include "platform/command_line.h"
#include "platform/path_case.h"

namespace ui {

namespace {

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The quoted program path of a Run value that passes the background argument and nothing else;
// none for any other value. Windows splits the arguments at blanks, so blanks around them count
// for nothing.
std::optional<std::wstring_view> backgroundStartPath(std::wstring_view command) {
  if (!command.starts_with(L'"')) return std::nullopt;
  const std::size_t closing = command.find(L'"', 1);
  if (closing == std::wstring_view::npos || closing == 1) return std::nullopt;
  std::wstring_view arguments = command.substr(closing + 1);
  if (arguments.empty() || !isBlank(arguments.front())) return std::nullopt;
  while (!arguments.empty() && isBlank(arguments.front())) arguments.remove_prefix(1);
  while (!arguments.empty() && isBlank(arguments.back())) arguments.remove_suffix(1);
  if (arguments != backgroundArgument) return std::nullopt;
  return command.substr(1, closing - 1);
}

}  // namespace

std::wstring autostartCommand(const std::wstring& programPath) {
  return platform::commandLine(programPath, {backgroundArgument});
}

bool startsWithWindows(runValue& value, const std::wstring& programPath) {
  if (programPath.empty()) return false;
  const std::optional<std::wstring> stored = value.read();
  if (!stored) return false;
  const std::optional<std::wstring_view> storedPath = backgroundStartPath(*stored);
  return storedPath && platform::samePathName(value.longForm(std::wstring(*storedPath)), value.longForm(programPath));
}

bool toggleStartWithWindows(runValue& value, const std::wstring& programPath) {
  if (programPath.empty()) return false;
  if (startsWithWindows(value, programPath)) return value.remove();
  return value.write(autostartCommand(value.longForm(programPath)));
}

bool startsInBackground(const std::vector<std::wstring>& arguments) {
  return std::find(arguments.begin(), arguments.end(), backgroundArgument) != arguments.end();
}

}  // namespace ui
