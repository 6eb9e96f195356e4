/*
 * Forwards the window's reads and commands to the globals and functions of the receiver core. The
 * two changes that reset `lastSeen` hold `stateLock` throughout, so a task that takes the lock
 * sees them whole. The address and connection accessors take no lock.
 */
#include "ui/receiver_bridge.h"

#include <mutex>

#include "receiver/handler.h"
#include "receiver/pairing.h"
#include "receiver/state.h"

// The UI thread is the pause flag's only writer, so its own read needs no lock.
bool inputPaused() { return paused; }

void toggleInputPause() {
  std::lock_guard<std::mutex> lock(stateLock);
  paused = !paused;
  clearTargets();
  lastSeen.store(0);
}

bool revokeAllPairings() {
  std::lock_guard<std::mutex> lock(stateLock);
  // A failed rotation returns before `lastSeen` is touched, so the last-seen time survives it.
  if (!rotate()) return false;
  lastSeen.store(0);
  return true;
}

bool phoneIsConnected() { return phoneConnected; }
void clearPhoneConnected() { phoneConnected = false; }

std::size_t addressCount() { return addresses.size(); }
std::size_t currentAddressIndex() { return addressIndex; }
void selectAddress(std::size_t index) { addressIndex = index; }
void refreshAddresses() { refresh(); }

// selectAddress stores its index unchecked, so the range is tested here: index 2 with two
// addresses gives an empty string.
std::string currentAddress() { return addressIndex < addresses.size() ? addresses[addressIndex] : std::string(); }

std::string currentPayload() { return pairingPayload(); }

std::filesystem::path prepareDataFolder() {
  std::filesystem::path folder = dataFolder();
  createDataFolder(folder);
  pairingPath = folder / pairingFileName;
  return folder;
}

bool loadPairingKey() { return loadPairing(); }
