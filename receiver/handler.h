#pragma once
// Request handling: every request the channel admits is judged here against the receiver's pause
// flag and pairing key, stamps `lastSeen`, and is carried out on the captured input focus;
// "audio" and "status" go to the receiver's `transcription`. Also the window's once-a-second
// connection check.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "models/model_state.h"
#include "protocol/message.h"
#include "receiver/focus.h"
#include "receiver/inject.h"
#include "receiver/receiver.h"
#include "ui/receiver_view.h"

namespace receiving {

// The failure function bound to `request`: (Chinese, English) to {"error": the text localized for
// the request's "lang", falling back to `fallbackLanguage` (the receiver's `uiLanguage`)},
// Traditional script through `script`.
protocol::failReplyFn failReplyFor(const protocol::message& request, const std::string& fallbackLanguage,
                                   language::scriptMapping& script = language::systemScriptMapping());

// Carries out "begin", "text" and "key" on the captured focus `f`. Called with `stateLock` held.
using injector = std::function<bool(const focus& f, const std::string& text, injectMode mode)>;
protocol::message dispatch(receiver& r, const protocol::message& request, const focus& f,
                           const protocol::failReplyFn& failReply, const injector& typeInto);

// Handles one request that arrived on a connection opened with `key`. Never fails: every outcome
// is a reply. Takes `stateLock`, except while a recording is transcribed.
protocol::message handle(receiver& r, const keyBytes& key, const protocol::message& request);

// Whether a phone counts as connected: never while paused, always while a transcription runs,
// otherwise when `seen` lies less than `connectedSeconds` before `now` (a future stamp counts too).
bool phoneCountsConnected(bool isPaused, std::optional<models::modelState> shownModelState, std::int64_t now,
                          std::int64_t seen, std::int64_t connectedSeconds = handlerLimits{}.connectedSeconds);

// UI thread, once a second while the window is shown: updates `phoneConnected` and tells what
// changed. `shownModelState` is the window's copy of the model state.
ui::connectionChange checkConnection(receiver& r, std::optional<models::modelState> shownModelState);

}  // namespace receiving
