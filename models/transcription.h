#pragma once
// Local transcription as request handling and the microphone dictation ask for it: a recording
// in, an outcome out. Also its decisions that do not need the model manager.
#include <string>
#include <string_view>

#include "protocol/request.h"

namespace models {

// What became of a recording; every value but `transcribed` is a refusal.
enum class transcriptionResult {
  transcribed,
  invalidRecording,
  noSpeech,
  alreadyTranscribing,
  noModel,
  interrupted,
  engineFailed,
  noTranscript,
};

struct transcriptionOutcome {
  transcriptionResult result = transcriptionResult::engineFailed;
  std::string text;  // the transcript, when `transcribed`
  bool operator==(const transcriptionOutcome&) const = default;
};

class transcriptionService {
public:
  virtual ~transcriptionService() = default;
  // Validates and transcribes `audio`, blocking for the whole engine run.
  virtual transcriptionOutcome transcribe(const protocol::recording& audio) = 0;
  // Whether a model is ready or already transcribing.
  virtual bool modelUsable() = 0;
};

// Local transcription without a model: every recording is refused as `noModel`.
transcriptionService& noTranscription();

// The prompt to hand to the engine for a "vocabulary" value, or empty.
std::string vocabularyHint(std::string_view text);
// The engine's language argument for `spoken`: "zh" or "en".
std::string engineLanguage(protocol::speechLanguage spoken);
// True when some 16-bit little-endian sample lies beyond ±98.
bool hasSound(std::string_view pcm);

// The transcript in the engine's output, trimmed; empty when there is none, it is longer than a
// reply may carry or it is not UTF-8.
std::string_view usableTranscript(std::string_view output);

}  // namespace models
