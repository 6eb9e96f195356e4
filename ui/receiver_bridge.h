#pragma once
// What the window reads and changes in the receiver core: the request handler's pause flag,
// connection display and last-seen time, the pairing key and the address list. UI thread only;
// the changes that request tasks must see whole are made under `stateLock`.
#include <cstddef>
#include <string>

bool inputPaused();
// Under `stateLock`: toggles the pause flag, forgets capture tokens, resets last-seen.
void toggleInputPause();
// Under `stateLock`: replaces the pairing key; on success resets last-seen. False when the new
// key could not be stored.
bool revokeAllPairings();

bool phoneIsConnected();
void clearPhoneConnected();

std::size_t addressCount();
std::size_t currentAddressIndex();
void selectAddress(std::size_t index);
std::string currentAddress();  // empty when there is none
void refreshAddresses();
// "address|base64 key" for the current address; empty when there is none.
std::string currentPayload();

// Start-up's calls into the receiver core.
#include <filesystem>
#include <memory>

#include "platform/tcp.h"

// Creates the per-user data folder (a failure shows up later) and sets `pairingPath`; returns
// the folder.
std::filesystem::path prepareDataFolder();
// Installs the stored pairing key, or a new one; false when a new key could not be saved.
bool loadPairingKey();
// Starts the listener task: serves every admitted connection with the request handler, beside
// the UI thread, until the process ends. The listener is kept open until then, even when its
// task cannot be started. Never throws.
void startListening(std::unique_ptr<tcpListener> listener);
