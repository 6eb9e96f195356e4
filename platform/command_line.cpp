/*
 * Builds a command line from a program path and its arguments, in narrow or wide characters. The
 * public overloads only choose the character type, and the templates do the work. Arguments that
 * need no quotes pass through unchanged, and the rest are wrapped and escaped.
 */
#include "platform/command_line.h"

namespace platform {

namespace {
template <class Char>
bool needsQuotes(std::basic_string_view<Char> argument) {
  for (Char c : argument)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '"') return true;
  // Without quotes an empty argument would vanish between the separating spaces.
  return argument.empty();
}

template <class Char>
std::basic_string<Char> quoted(std::basic_string_view<Char> argument) {
  if (!needsQuotes(argument)) return std::basic_string<Char>(argument);
  std::basic_string<Char> out(1, Char('"'));
  // Length of the backslash run not yet written, held back because the character after it decides
  // how many to write. One backslash before a quote becomes three and the quote, while one before
  // a letter stays one.
  std::size_t backslashes = 0;
  for (Char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are doubled only when a quote follows them; the quote itself is escaped.
    if (c == '"') out.append(backslashes * 2 + 1, Char('\\'));
    else out.append(backslashes, Char('\\'));
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes precede the closing quote, so they are doubled too.
  out.append(backslashes * 2, Char('\\'));
  out += Char('"');
  return out;
}

template <class Char>
std::basic_string<Char> line(std::basic_string_view<Char> program,
                             const std::vector<std::basic_string<Char>>& arguments) {
  // The path is copied verbatim between the quotes, so it must not contain a quote itself.
  std::basic_string<Char> out(1, Char('"'));
  out += program;
  out += Char('"');
  for (const auto& argument : arguments) {
    out += Char(' ');
    out += quoted(std::basic_string_view<Char>(argument));
  }
  return out;
}
}  // namespace

std::string quoteArgument(std::string_view argument) { return quoted(argument); }
std::wstring quoteArgument(std::wstring_view argument) { return quoted(argument); }

std::string commandLine(std::string_view program, const std::vector<std::string>& arguments) {
  return line(program, arguments);
}
std::wstring commandLine(std::wstring_view program, const std::vector<std::wstring>& arguments) {
  return line(program, arguments);
}

}  // namespace platform
