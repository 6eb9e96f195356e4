#pragma once
// The receiver's portable start-up steps, in the order start-up takes them: each wires one
// subsystem of `r` to the others before the window and the listener run.
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/tcp.h"
#include "receiver/receiver.h"

namespace receiving {

// Creates the per-user data folder (a failure shows up later) and sets `pairingPath`; returns
// the folder.
std::filesystem::path prepareDataFolder(receiver& r);
// Installs the stored pairing key, or a new one; false when a new key could not be saved.
bool loadPairingKey(receiver& r);
// Starts the model manager over `dataFolder`. `notify` is called on every change, on whatever
// thread made it, under the manager's lock; it must only post a message. Before the listener
// starts.
void startModels(receiver& r, const std::filesystem::path& dataFolder, std::function<void()> notify);
// Starts the listener task: serves every admitted connection with `r`'s request handling, beside
// the UI thread, until the process ends. `r` keeps the listener open, even when its task cannot
// be started; `r` must live as long. Never throws.
void startListening(receiver& r, std::unique_ptr<platform::tcpListener> listener);

}  // namespace receiving
