#pragma once
// The receiver's state: one object, made by start-up and handed to the listener, request
// handling and the window's view. What request handling works with (transcription, input
// services, locale mapping service, clocks, limits) is fixed when it is made.
//
// Threads: connection tasks and the UI thread share `gate`, which has its own lock.
// `pairingPath`, `addresses`, `addressIndex` and `phoneConnected` belong to the UI thread.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "language/chinese_script.h"
#include "models/manager.h"
#include "models/transcription.h"
#include "platform/tcp.h"
#include "protocol/key_bytes.h"
#include "receiver/handler_clock.h"
#include "receiver/input_services.h"
#include "receiver/request_gate.h"

namespace receiving {

struct handlerLimits {
  std::chrono::seconds tokenLifetime{180};
  std::int64_t connectedSeconds = 12;  // a phone heard from this recently counts as connected
};

// What a receiver is made with; every service left null is the system's own.
struct receiverParts {
  models::transcriptionService* transcription = nullptr;  // null: the receiver's own model manager
  inputServices* input = nullptr;
  language::scriptMapping* script = nullptr;
  handlerClock* clock = nullptr;
  handlerLimits limits;
};

class receiver {
public:
  explicit receiver(const receiverParts& parts = {});
  receiver(const receiver&) = delete;
  receiver& operator=(const receiver&) = delete;

  // The current pairing key, copied under the gate's lock.
  protocol::keyBytes keySource() { return gate.currentKey(); }

  // The model manager over the product's catalog and engine. Declared before `transcription`,
  // which may refer to it.
  models::modelManager models;
  models::transcriptionService& transcription;
  inputServices& input;
  language::scriptMapping& script;
  handlerClock& clock;
  const handlerLimits limits;

  // The UI language code (one of the ten), chosen at start-up before any connection task or
  // dictation runs, read-only afterwards: the window's, and that of refusals when a request's
  // "lang" names none.
  std::string uiLanguage = "en";

  // Serializes request handling against the window's pause and revoke commands: the pairing
  // key, the pause flag and the capture tokens.
  requestGate gate;
  // Unix seconds of the last accepted request; 0 means never. Written by connection tasks and
  // by the pause and revoke commands, read by the connection check; needs no lock.
  std::atomic<std::int64_t> lastSeen{0};
  // A phone counts as connected: written by the connection check, cleared by the pause and
  // revoke commands.
  bool phoneConnected = false;

  // The pairing file: the data folder joined with "pairing". Set once at start-up.
  std::filesystem::path pairingPath;
  // The machine's private IPv4 addresses in dotted decimal, in the system's order;
  // `addressIndex` picks the one the pairing code shows.
  std::vector<std::string> addresses;
  std::size_t addressIndex = 0;

  // The listener once start-up has handed it over: open as long as the receiver lives, so that
  // the port stays claimed whatever becomes of the task that serves it.
  std::unique_ptr<platform::tcpListener> listener;
};

}  // namespace receiving
