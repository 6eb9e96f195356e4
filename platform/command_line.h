#pragma once
// Windows command lines: one text that the child's C runtime splits back into its arguments
// (backslashes are literal except before a quote; quotes group; \" is a literal quote). The
// wide forms are what CreateProcessW gets, so a path goes through as the UTF-16 the file system
// holds, an unpaired surrogate included; the narrow forms quote UTF-8 the same way.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One argument, quoted only when it has to be, so that it parses back to exactly itself.
std::string quoteArgument(std::string_view argument);
std::wstring quoteArgument(std::wstring_view argument);
// The program path (quoted as a whole, never escaped) followed by the quoted arguments.
std::string commandLine(std::string_view program, const std::vector<std::string>& arguments);
std::wstring commandLine(std::wstring_view program, const std::vector<std::wstring>& arguments);

}  // namespace platform
