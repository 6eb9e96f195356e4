#pragma once
// Runs one child process to its end: a program with its arguments in a working folder, fed a
// standard input that is written whole and then closed, its standard output collected in
// memory, its standard error discarded. The child is started without a window or console and is
// killed, with anything it started, as soon as `ended` reports true; nothing it started outlives
// the call. On Windows the child starts in an error mode without crash, critical-error or
// open-file boxes, so that a crash ends it at once. Every failure, a thread that cannot be
// started included, comes back as the outcome's error; nothing throws.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/thread_start.h"

namespace platform {

// One argument in the system's own form (UTF-16 on Windows, bytes on POSIX), so that a path
// reaches the child exactly as the file system names it, even where that is not valid Unicode.
using nativeArgument = std::filesystem::path::string_type;

struct childProcess {
  std::filesystem::path program;          // absolute path of the executable
  std::vector<nativeArgument> arguments;  // not including the program itself
  std::filesystem::path workingFolder;
  // Written one piece after the other, then closed. None: the child's standard input is empty.
  std::optional<std::vector<std::string_view>> input;
};

struct childOutcome {
  std::string output;  // everything the child wrote to standard output, also on failure
  int exitCode = -1;   // the exit code when the child exited by itself and it could be read, else -1
  error err;           // empty only when the child exited with code 0
};

// The error of a child's end: a kill, an exit code that cannot be read back and every code but 0
// are failures.
error exitCodeError(bool killed, std::optional<unsigned long> exitCode);

// Polled while the child runs (every few milliseconds); true ends the child.
using endedCheck = std::function<bool()>;

// Windows feeds the pipes on threads from `start`; when one cannot start, the child is ended
// before it ran. POSIX feeds both pipes from one poll loop and starts no thread.
childOutcome runChild(const childProcess& child, const endedCheck& ended, const threadStarter& start = startThread);

}  // namespace platform
