/*
 * Turns a child's end into an error, testing the kill first so that even exit code 0 then fails.
 */
#include "platform/process.h"

namespace platform {

error exitCodeError(bool killed, std::optional<unsigned long> exitCode) {
  if (killed) return error::of("process killed");
  if (!exitCode) return error::of("exit status unknown");
  if (*exitCode != 0) return error::of("exit status " + std::to_string(*exitCode));
  return error::ok();
}

}  // namespace platform
