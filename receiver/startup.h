#pragma once
// The receiver's start-up: claims the port (the single-instance lock), loads the pairing key,
// creates the window and runs the message loop until the window is destroyed. Returns the
// process exit status, 0 on every path. In the `background` start (the one at log-on) the
// window stays hidden: the tray icon and the listener are there as always. Connection tasks use
// `r` until the process ends.
#include "receiver/receiver.h"

namespace receiving {

int runReceiver(receiver& r, bool background);

}  // namespace receiving
