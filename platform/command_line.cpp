#include "platform/command_line.h"

namespace {
bool needsQuotes(std::string_view argument) {
  return argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string_view::npos;
}
}  // namespace

std::string quoteArgument(std::string_view argument) {
  if (!needsQuotes(argument)) return std::string(argument);
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are doubled only when a quote follows them; the quote itself is escaped.
    if (c == '"') quoted.append(backslashes * 2 + 1, '\\');
    else quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes precede the closing quote, so they are doubled too.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::string commandLine(std::string_view program, const std::vector<std::string>& arguments) {
  std::string line = "\"";
  line += program;
  line += '"';
  for (const auto& argument : arguments) {
    line += ' ';
    line += quoteArgument(argument);
  }
  return line;
}
