#pragma once
// A test's hand on the receiver's request gate: a key installed and the pause flag set as the
// pairing store and the window's command would.
#include "protocol/key_bytes.h"
#include "receiver/receiver.h"

inline void installKey(receiving::receiver& r, const protocol::keyBytes& key) {
  r.gate.enter().installKey(receiving::pairingKeyOf(key).value());
}

inline void setPaused(receiving::receiver& r, bool paused) {
  receiving::requestGate::pass held = r.gate.enter();
  if (held.paused() != paused) held.togglePause();
}

inline bool holdsToken(receiving::receiver& r, const std::string& token) { return r.gate.enter().holds(token); }
inline std::size_t tokenCount(receiving::receiver& r) { return r.gate.enter().tokenCount(); }
