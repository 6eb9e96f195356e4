#pragma once
// The Winsock calls the listener makes for every connection it accepts, replaceable by tests:
// the failures they stand in for (descriptors or buffers exhausted, events that cannot be made)
// cannot be provoked on demand.
#include <winsock2.h>

namespace platform {

struct winsockCalls {
  SOCKET(WSAAPI* accept)(SOCKET listener, sockaddr* peer, int* length);
  WSAEVENT(WSAAPI* createEvent)();
  int(WSAAPI* eventSelect)(SOCKET s, WSAEVENT event, long networkEvents);
};

// Install before the listener is used (a test's set-up); null restores the system's own. An
// installed table must outlive its use.
void installWinsockCalls(const winsockCalls* calls);

}  // namespace platform
