#include <system_error>
#include <thread>

#include "receiver/channel.h"
#include "receiver/handler.h"
#include "ui/receiver_bridge.h"

namespace {

// The listener, once handed over: never destroyed, so the port stays claimed until the process
// ends whatever becomes of the task that serves it (a second start then wakes this instance).
tcpListener* heldListener = nullptr;

}  // namespace

void startListening(std::unique_ptr<tcpListener> listener) {
  heldListener = listener.release();
  try {
    std::thread([listening = heldListener] { serve(*listening, keySource, handle); }).detach();
  } catch (const std::system_error&) {
    // No thread for the listener: connections wait in the backlog unanswered; the port is held.
  }
}
