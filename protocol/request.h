#pragma once
// A request as the receiver acts on it: decoded once, where its frame is opened, into one of the
// operations the phone may ask for. Members an operation does not use are not kept; a member
// that is missing reads as empty, as in the message.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/message.h"

namespace protocol {

enum class speechLanguage { chinese, english };

// The samples of an "audio" request and what they are spoken in.
struct recording {
  // 16-bit little-endian mono PCM at 16 kHz, of a length within `receiverLimits`; nothing when
  // the request's "value" is not such a recording in base64.
  std::optional<std::string> samples;
  // "speechLang" when it is exactly "zh" or "en".
  std::optional<speechLanguage> stated;
  // `stated`, else the language of "lang" ("en…" is English, anything else Chinese).
  speechLanguage spoken = speechLanguage::chinese;
  // "vocabulary" as sent (the words the phone expects to be said), or empty when it is longer
  // than an engine prompt may be.
  std::string vocabulary;
};

struct beginRequest {};
struct textRequest {
  std::optional<std::string> token;  // present but empty is a token all the same
  std::optional<std::string> value;  // nothing when longer than `maxTextBytes`
};
struct keyRequest {
  std::string value;
};
struct statusRequest {};
// An op this receiver does not carry out ("submit", a misspelling, none at all).
struct unknownRequest {};

using operation = std::variant<beginRequest, textRequest, keyRequest, statusRequest, recording, unknownRequest>;

struct request {
  std::string lang;    // the phone's language tag as sent: refusals and a transcript's script follow it
  std::string target;  // the application the phone expects to have the focus, or empty
  operation op;
};

request parseRequest(const message& m);
// The recording of an "audio" request's members.
recording parseRecording(const message& m);

// Whether a request is an "audio" request, the only op whose frame may exceed
// `maxNonAudioFrameLength` and whose handling has a deadline of its own: judged on the
// frame's text before its members are decoded, and on the decoded message.
bool isAudioText(std::string_view text);
bool isAudio(const message& m);

// A text to type, held to the bound of a "text" request's value.
std::optional<std::string> checkedText(std::string value);

// The samples of a recording made on this machine, held to the same bounds as a phone's.
std::optional<std::string> checkedSamples(std::string samples);

// A recording of `samples` with the languages read as from a request's "speechLang" and "lang";
// no vocabulary.
recording recordingOf(std::optional<std::string> samples, std::string_view speechLang, std::string_view lang);

}  // namespace protocol
