#pragma once
// Starting a thread where a failed start must be survived (a pipe thread of a child process, the
// task of one connection): the failure is a value, never an exception, and the caller chooses
// the starter, so that a test can make a start fail.
#include <functional>
#include <thread>

namespace platform {

// Starts `body` on a new thread in `thread`; false, and no thread, when none can be started.
using threadStarter = std::function<bool(std::thread& thread, std::function<void()> body)>;
// The system's threads; no thread or no memory for one is false.
bool startThread(std::thread& thread, std::function<void()> body);

}  // namespace platform
