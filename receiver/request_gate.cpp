#include "receiver/request_gate.h"

#include <algorithm>
#include <cstddef>

namespace receiving {

std::optional<pairingKey> pairingKeyOf(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != protocol::receiverLimits::keyLength) return std::nullopt;
  pairingKey key;
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

bool requestGate::pass::admits(std::span<const std::uint8_t> offered) const {
  if (gate.isPaused || !gate.key || offered.size() != gate.key->size()) return false;
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < offered.size(); ++i) difference |= offered[i] ^ (*gate.key)[i];
  return difference == 0;
}

void requestGate::pass::rotate(const pairingKey& next) {
  gate.key = next;
  gate.tokens.clear();
}

void requestGate::pass::togglePause() {
  gate.isPaused = !gate.isPaused;
  gate.tokens.clear();
}

protocol::keyBytes requestGate::currentKey() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!key) return {};
  return protocol::keyBytes(key->begin(), key->end());
}

}  // namespace receiving
