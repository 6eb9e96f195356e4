#pragma once
// Request handling: every request the channel admits is judged here against the pause flag and
// the pairing key, stamps `lastSeen`, and is carried out on the captured input focus; "audio" and
// "status" go to the installed `transcriber`. Also the window's once-a-second connection check.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "receiver/capture_tokens.h"
#include "receiver/focus.h"
#include "receiver/inject.h"
#include "receiver/message.h"
#include "receiver/state.h"
#include "receiver/transcriber.h"

// Input is paused: every request is refused. Guarded by `stateLock`; written by the window's
// pause command on the UI thread, which may also read it there without the lock.
extern bool paused;

// Unix seconds of the last accepted request; 0 means never. Written by connection tasks and by
// the pause and revoke commands, read by `checkConnection`; atomic, needs no lock.
extern std::atomic<std::int64_t> lastSeen;

// A phone counts as connected. UI thread only: written by `checkConnection`, cleared by the pause
// and revoke commands.
extern bool phoneConnected;

// Capture token (32 lowercase hex characters) to its target. Guarded by `stateLock`.
extern captureTokens targets;

// Forgets every capture token; the caller holds `stateLock` (pause, resume and key rotation).
void clearTargets();

struct handlerLimits {
  std::chrono::seconds tokenLifetime{180};
  std::size_t maxTextBytes = 16000;     // UTF-8 bytes of one "text" value
  std::int64_t connectedSeconds = 12;   // a phone heard from this recently counts as connected
};

// The clocks handling reads: Unix seconds for `lastSeen`, a steady clock for token expiry.
class handlerClock {
public:
  virtual ~handlerClock() = default;
  virtual std::int64_t unixSeconds() = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;
};

// Replace the clock and limits before connection tasks start (a test's set-up); null and the
// defaults restore the system clocks and the product's limits.
void installHandlerClock(handlerClock* clock);
void installHandlerLimits(const handlerLimits& limits);

// The failure function bound to `request`: (Chinese, English) to {"error": the text localized for
// the request's "lang", falling back to `uiLanguage`}.
failReplyFn failReplyFor(const message& request);

// Carries out "begin", "text" and "key" on the captured focus `f`. Called with `stateLock` held.
using injector = std::function<bool(const focus& f, const std::string& text, injectMode mode)>;
message dispatch(const message& request, const focus& f, const failReplyFn& failReply, const injector& typeInto);

// Handles one request that arrived on a connection opened with `key`. Never fails: every outcome
// is a reply. Takes `stateLock`, except while a recording is transcribed.
message handle(const keyBytes& key, const message& request);

// The window side of the connection display.
class connectionWindow {
public:
  virtual ~connectionWindow() = default;
  virtual std::string shownModelState() const = 0;
  virtual void hidePairing() = 0;
  virtual void syncControls() = 0;
};

// Whether a phone counts as connected: never while paused, always while a transcription runs,
// otherwise when `lastSeen` lies less than the limit before `now` (a future stamp counts too).
bool phoneCountsConnected(bool isPaused, const std::string& shownModelState, std::int64_t now, std::int64_t seen);

// UI thread, once a second while the window is shown: updates `phoneConnected` and, on a change,
// hides the pairing code (now connected) or refreshes the controls (no longer connected).
void checkConnection(connectionWindow& window);
