#pragma once
// Every refusal a request or a dictation can meet, and the one table of its texts.
#include <optional>

#include "models/transcription.h"

namespace receiving {

enum class refusal {
  pausedOrRevoked,
  noRegularField,
  appChanged,
  focusChanged,
  textFailed,
  shortcutFailed,
  unknownOperation,
  invalidRecording,
  noSpeech,
  alreadyTranscribing,
  noModel,
  transcriptionInterrupted,
  engineFailed,
  noTranscript,
};

// A refusal's text in Simplified Chinese and in English, which localization starts from.
struct refusalText {
  const char* chinese;
  const char* english;
};

const refusalText& textOf(refusal r);

// The refusal for a transcription that did not give a transcript; nothing for one that did.
std::optional<refusal> refusalOf(models::transcriptionResult result);

}  // namespace receiving
