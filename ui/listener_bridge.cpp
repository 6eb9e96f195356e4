#include "ui/receiver_bridge.h"

// Holds the listener open, so that the port keeps its single-instance role, until the request
// channel is wired in here.
void startListening(std::unique_ptr<tcpListener> listener) { static_cast<void>(listener.release()); }
