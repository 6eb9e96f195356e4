#pragma once
// Windows command lines: one text that the child's C runtime splits back into its arguments
// (backslashes are literal except before a quote; quotes group; \" is a literal quote).
#include <string>
#include <string_view>
#include <vector>

// One argument, quoted only when it has to be, so that it parses back to exactly itself.
std::string quoteArgument(std::string_view argument);
// The program path (quoted as a whole, never escaped) followed by the quoted arguments.
std::string commandLine(std::string_view program, const std::vector<std::string>& arguments);
