#pragma once
// What decides whether a request may act, under one lock: the pairing key, the pause flag and
// the capture tokens. Connection tasks and the UI thread share it; every operation that reads
// or changes more than the pause flag happens through a `pass`, which holds the lock.
// Lock order: a pass may be held while the model manager's lock is taken, never the reverse.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "protocol/key_bytes.h"
#include "protocol/limits.h"
#include "receiver/capture_tokens.h"

namespace receiving {

using pairingKey = std::array<std::uint8_t, protocol::receiverLimits::keyLength>;

// `bytes` as a pairing key; nothing unless exactly `keyLength` bytes.
std::optional<pairingKey> pairingKeyOf(std::span<const std::uint8_t> bytes);

class requestGate {
public:
  // The gate's lock, held from `enter` until the pass ends.
  class pass {
  public:
    // A request on a connection opened with `key` may act: input is not paused and `key` is
    // the pairing key. Looks at every byte whatever they hold, so the time taken tells nothing
    // about the key.
    bool admits(std::span<const std::uint8_t> key) const;
    bool paused() const { return gate.isPaused; }

    // A new pairing key: the old one admits nothing more, and every capture token is forgotten.
    void rotate(const pairingKey& next);
    // The key stored at start-up; the tokens stay.
    void installKey(const pairingKey& stored) { gate.key = stored; }
    // Pauses or resumes input; every capture token is forgotten.
    void togglePause();

    // "begin": `token` names `t` until it expires.
    void capture(const std::string& token, const target& t) { gate.tokens.add(token, t); }
    // "text": the token's target, which it names no more.
    std::optional<target> take(const std::string& token) { return gate.tokens.take(token); }
    void sweep(captureTokens::timePoint now) { gate.tokens.sweep(now); }
    bool holds(const std::string& token) const { return gate.tokens.contains(token); }
    std::size_t tokenCount() const { return gate.tokens.size(); }

    // Around an engine run, which must not hold the lock.
    void release() { lock.unlock(); }
    void reacquire() { lock.lock(); }

  private:
    friend class requestGate;
    explicit pass(requestGate& gate) : gate(gate), lock(gate.mutex) {}

    requestGate& gate;
    std::unique_lock<std::mutex> lock;
  };

  pass enter() { return pass(*this); }

  // The pairing key as a connection's cipher takes it; empty before one is installed.
  protocol::keyBytes currentKey();
  // Written only under the lock, by the UI thread; read anywhere.
  bool paused() const { return isPaused; }

private:
  std::mutex mutex;
  std::optional<pairingKey> key;  // guarded by `mutex`
  std::atomic<bool> isPaused{false};
  captureTokens tokens;  // guarded by `mutex`: capture token (32 lowercase hex) to its target
};

}  // namespace receiving
