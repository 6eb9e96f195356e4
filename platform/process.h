#pragma once
// Runs one child process to its end: a program with its arguments in a working folder, fed a
// standard input that is written whole and then closed, its standard output collected in
// memory, its standard error discarded. The child is started without a window or console and is
// killed, with anything it started, as soon as `ended` reports true; nothing it started outlives
// the call.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

struct childProcess {
  std::filesystem::path program;        // absolute path of the executable
  std::vector<std::string> arguments;   // UTF-8, not including the program itself
  std::filesystem::path workingFolder;
  // Written one piece after the other, then closed. None: the child's standard input is empty.
  std::optional<std::vector<std::string_view>> input;
};

struct childOutcome {
  std::string output;   // everything the child wrote to standard output, also on failure
  int exitCode = -1;    // the exit code when the child exited by itself, else -1
  error err;            // empty only when the child exited with code 0
};

// Polled while the child runs (every few milliseconds); true ends the child.
using endedCheck = std::function<bool()>;

childOutcome runChild(const childProcess& child, const endedCheck& ended);
