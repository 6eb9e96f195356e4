/*
 * Turns the exception thrown when a thread cannot start into false, leaving `thread` unassigned.
 */
#include "platform/thread_start.h"

#include <exception>

namespace platform {

bool startThread(std::thread& thread, std::function<void()> body) {
  try {
    thread = std::thread(std::move(body));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace platform
