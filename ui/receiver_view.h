#pragma once
// What the window, painter and tray show of the receiver and the commands they may run on it:
// the pause flag, the pairing key and payload, the address choice, the connection state and the
// model manager.
// Start-up provides it (receiver/startup_view.cpp). UI thread only; the changes that request
// tasks must see whole are made under the receiver's state lock.
#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/error.h"
#include "ui/model_feed.h"

bool inputPaused();
// Toggles the pause flag, forgets capture tokens, resets last-seen.
void toggleInputPause();
// Replaces the pairing key; on success resets last-seen. False when the new key could not be
// stored.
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

// What the once-a-second connection check changed: a phone now counts as connected (the pairing
// code goes) or no longer does (the controls are refreshed).
enum class connectionChange { none, connected, disconnected };
// `shownModelState` is the window's copy of the model state: a running transcription counts.
connectionChange checkPhoneConnection(const std::string& shownModelState);

// The model manager. Each read takes the manager's lock.
modelSnapshot readModel();
// The reason of the last failure ("disk", "network", "checksum", "load" or empty).
std::string readFailureReason();
// The manager's state now, which may be ahead of the window's copy.
std::string liveModelState();
bool modelInstalled(const modelSource& entry);
// Starts a download when `url` is given, an import of `localFile` when that is, else a re-check
// of the installed file; ignored unless the manager is idle. The outcome arrives as changes.
void installModel(const modelSource& entry, const std::string& url, const std::filesystem::path& localFile,
                  bool direct);
void cancelModelWork();  // ends a running download
error removeModel();     // deletes the current model file; only when it is ready
// Cancels the manager's running work and waits for it.
void closeModels();
