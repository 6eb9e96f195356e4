#pragma once
// The decisions of "audio" and "status" requests that do not need the model manager.
#include <string>
#include <string_view>

#include "receiver/message.h"

// The prompt to hand to the engine for a "vocabulary" value, or empty.
std::string vocabularyHint(std::string_view text);
// "zh" or "en": "speechLang" when it is exactly one of them, else the language of "lang".
std::string speechLanguage(const message& request);
// True when some 16-bit little-endian sample lies beyond ±98.
bool hasSound(std::string_view pcm);

// The "status" reply for the application named `app`; `whisper` tells whether a model is usable.
message statusReply(const std::string& app, bool whisper);
// The refusal of an "audio" request while no model is ready.
message noModelReply(const failReplyFn& fail);
