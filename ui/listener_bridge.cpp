#include <thread>

#include "receiver/channel.h"
#include "receiver/handler.h"
#include "ui/receiver_bridge.h"

void startListening(std::unique_ptr<tcpListener> listener) {
  // The listener lives as long as the process; so does the task that serves it.
  std::thread([listener = std::move(listener)] { serve(*listener, keySource, handle); }).detach();
}
