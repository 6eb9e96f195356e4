#pragma once
// Request handling: every request the channel admits is judged here against the receiver's pause
// flag and pairing key, stamps `lastSeen`, and is carried out on the captured input focus;
// "audio" goes to the receiver's `transcription`. Also the window's once-a-second connection
// check.
#include <cstdint>
#include <optional>
#include <string>

#include "language/chinese_script.h"
#include "models/model_state.h"
#include "protocol/message.h"
#include "protocol/request.h"
#include "receiver/focus.h"
#include "receiver/receiver.h"
#include "receiver/refusals.h"
#include "ui/receiver_view.h"

namespace receiving {

// The text of `why` localized for the tag `lang`, falling back to `fallbackLanguage` (the
// receiver's `uiLanguage`), Traditional script through `script`.
std::string refusalTextFor(const std::string& lang, const std::string& fallbackLanguage, refusal why,
                           language::scriptMapping& script);
// The reply {"error": that text}.
protocol::message refusalReply(const std::string& lang, const std::string& fallbackLanguage, refusal why,
                               language::scriptMapping& script);

// The "status" reply for the application named `app`; `whisper` tells whether a model is usable.
protocol::message statusReply(const std::string& app, bool whisper);

// A transcript in the script that `lang` asks for, when the recording was stated to be Mandarin.
std::string transcriptInScript(receiver& r, const protocol::recording& audio, const std::string& lang,
                               std::string text);

// Carries out "begin", "text" and "key" on the captured focus `f` under the gate's lock that
// `held` holds; any other op is refused as unknown.
protocol::message dispatch(receiver& r, requestGate::pass& held, const protocol::request& request, const focus& f);

// Handles one request that arrived on a connection opened with `key`. Never fails: every outcome
// is a reply. Holds the gate's lock, except while a recording is transcribed.
protocol::message handle(receiver& r, const protocol::keyBytes& key, const protocol::request& request);

// Whether a phone counts as connected: never while paused, always while a transcription runs,
// otherwise when `seen` lies less than `connectedSeconds` before `now` (a future stamp counts too).
bool phoneCountsConnected(bool isPaused, std::optional<models::modelState> shownModelState, std::int64_t now,
                          std::int64_t seen, std::int64_t connectedSeconds = handlerLimits{}.connectedSeconds);

// UI thread, once a second while the window is shown: updates `phoneConnected` and tells what
// changed. `shownModelState` is the window's copy of the model state.
ui::connectionChange checkConnection(receiver& r, std::optional<models::modelState> shownModelState);

}  // namespace receiving
