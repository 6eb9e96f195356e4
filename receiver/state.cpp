/*
 * Defines the receiver's process-wide state; `keySource` returns a copy, usable after the lock is
 * released.
 */
#include "receiver/state.h"

std::mutex stateLock;
keyBytes pairingKey;
std::filesystem::path pairingPath;
std::vector<std::string> addresses;
std::size_t addressIndex = 0;
void (*forgetTargets)() = nullptr;

keyBytes keySource() {
  std::lock_guard<std::mutex> lock(stateLock);
  return pairingKey;
}
