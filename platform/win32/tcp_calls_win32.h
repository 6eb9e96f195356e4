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

// What a failed accept means: nothing is waiting yet, the one connection was lost (the peer reset
// or gave up before it was accepted: go on at once), or anything else, above all descriptors or
// buffers exhausted (go on after a pause, so the loop does not spin while the shortage lasts).
// A pause for a lost connection is not harmless: a flood of resets would hold the listener
// still while its backlog overflows and phones' handshakes are dropped.
enum class acceptSetback { waiting, connectionLost, shortage };
acceptSetback setbackOf(int wsaError);

// Install before the listener is used (a test's set-up); null restores the system's own. An
// installed table must outlive its use.
void installWinsockCalls(const winsockCalls* calls);

}  // namespace platform
