#pragma once
// Process-wide receiver state shared by the UI thread and the connection tasks.
//
// Ownership: `pairingPath`, `addresses` and `addressIndex` belong to the UI thread. `pairingKey`
// is written on the UI thread only, always replaced as a whole, and under `stateLock` once
// connection tasks may run; connection tasks read it under `stateLock` (through `keySource`).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using keyBytes = std::vector<std::uint8_t>;

// Serializes request handling against the window's pause and revoke commands. Guards
// `pairingKey` and the request handler's pause flag and capture tokens. Lock order: may be held
// while the model manager's lock is taken, never the reverse.
extern std::mutex stateLock;

// The pairing key: valid when exactly 32 bytes.
extern keyBytes pairingKey;

// The pairing file: the data folder joined with "pairing". Set once at start-up.
extern std::filesystem::path pairingPath;

// The machine's private IPv4 addresses in dotted decimal, in the system's order; `addressIndex`
// picks the one the pairing code shows. UI thread only.
extern std::vector<std::string> addresses;
extern std::size_t addressIndex;

// Forgets every capture token (replaces the handler's `targets` with an empty map). Set by
// start-up before the pairing key is loaded; `rotate` calls it, when set, with the caller's
// locking.
extern void (*forgetTargets)();

// The current pairing key, copied under `stateLock`.
keyBytes keySource();
