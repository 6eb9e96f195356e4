#pragma once
// The road of one microphone recording, with the checks the phone's requests get: the focus is
// captured at key-down as "begin" captures it, the recording goes through the receiver's
// transcription like an "audio" request (the same limits, busy rule and refusals), and the
// transcript is typed like a "text" request with its capture token: only into the captured
// field, never into a password box. Every outcome is a text for the window, in `language`.
#include <optional>
#include <string>
#include <string_view>

#include "protocol/request.h"
#include "receiver/focus.h"
#include "receiver/receiver.h"

namespace receiving {

struct dictationCapture {
  std::optional<focus> f;  // the field to type into; none when the refusal says why not
  std::string refusal;
};
// At key-down: refuses while input is paused or no regular input field has the focus. Takes
// the gate's lock.
dictationCapture captureForDictation(receiver& r, const std::string& language);

// Transcribes `pcm` (blocking for the engine run, without the gate's lock) as an "audio" request
// with `speech` as its "speechLang" ("en" or "zh") and `language` as its "lang", which also picks
// the texts and the Chinese script of the transcript; then types the transcript into `f` under
// the gate's lock. Returns the window's text: what was typed where, or why nothing was.
std::string dictateRecording(receiver& r, const focus& f, std::string pcm, const std::string& speech,
                             const std::string& language);

// `text` with its "%s" replaced by `name`.
std::string withName(std::string text, std::string_view name);

}  // namespace receiving
