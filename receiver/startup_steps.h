#pragma once
// The receiver's portable start-up steps, in the order start-up takes them: each wires one
// subsystem to the others before the window and the listener run.
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/tcp.h"

// Lets a key rotation forget the request handler's capture tokens.
void wireCaptureTokens();
// Creates the per-user data folder (a failure shows up later) and sets `pairingPath`; returns
// the folder.
std::filesystem::path prepareDataFolder();
// Installs the stored pairing key, or a new one; false when a new key could not be saved.
bool loadPairingKey();
// Starts the model manager over `dataFolder` and hands it the "audio" and "status" requests.
// `notify` is called on every change, on whatever thread made it, under the manager's lock; it
// must only post a message. Before the listener starts.
void startModels(const std::filesystem::path& dataFolder, std::function<void()> notify);
// Starts the listener task: serves every admitted connection with the request handler, beside
// the UI thread, until the process ends. The listener is kept open until then, even when its
// task cannot be started. Never throws.
void startListening(std::unique_ptr<tcpListener> listener);
