#pragma once
// The pairing secret and the machine's private addresses.
//
// The key lives in memory in the receiver's `gate` and on disk at its `pairingPath`, as the
// user-scoped protection blob of its 32 bytes. A phone learns both from the pairing payload
// "address|base64 key".
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/interfaces.h"
#include "protocol/limits.h"
#include "receiver/receiver.h"

namespace receiving {

constexpr std::size_t pairingKeySize = protocol::receiverLimits::keyLength;
constexpr const char* dataFolderName = "TallowickMobile";
constexpr const char* pairingFileName = "pairing";

// The per-user data folder under `localAppData`; the relative folder "TallowickMobile" when
// `localAppData` is empty.
std::filesystem::path dataFolderUnder(const std::filesystem::path& localAppData);
// The same, from the environment variable LOCALAPPDATA.
std::filesystem::path dataFolder();
// Creates `folder` and its missing parents, owner-only (0700). Failure is ignored: it shows up
// later as a failed key save.
void createDataFolder(const std::filesystem::path& folder);

// A new random pairing key.
pairingKey newPairingKey();

// Makes a new key, stores it protected at `pairingPath` (written to "pairing.new", then moved
// over) and installs it in the gate, forgetting every capture token. False when the key could
// not be protected, written or moved into place; then nothing changed in memory and the old
// pairing file is untouched. Takes the gate's lock to install the key, so callers hold no pass.
bool rotate(receiver& r);

// Start-up: installs the key stored at `pairingPath`, or a new one (through `rotate`) when the
// file is missing, empty, cannot be unprotected or does not hold exactly 32 bytes. False when
// that new key could not be saved; start-up then ends with "Cannot save pairing".
bool loadPairing(receiver& r);

// The private IPv4 addresses (10/8, 172.16/12, 192.168/16) among `found`, IPv4-mapped IPv6
// included, in dotted decimal and in the order given; duplicates stay.
std::vector<std::string> privateAddresses(const std::vector<platform::interfaceAddress>& found);
// Rebuilds `addresses` from the machine's interfaces and sets `addressIndex` to 0.
void refresh(receiver& r);

// The text a phone scans: address, "|", the key in padded standard base64.
std::string pairingPayload(const std::string& address, const protocol::keyBytes& key);
// The payload for `addresses`[`addressIndex`] and the pairing key; empty when there is no address.
std::string pairingPayload(receiver& r);

}  // namespace receiving
