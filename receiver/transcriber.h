#pragma once
// What request handling asks of local transcription: the "audio" and "status" operations.
// Start-up installs one over the model manager; until then, `handle` uses built-in replies for a
// receiver without a model ("status" with "whisper" "0", "audio" refused as "no model").
#include <string>

#include "receiver/message.h"

class transcriber {
public:
  virtual ~transcriber() = default;
  // The "audio" operation: validates and transcribes the recording, blocking for the whole engine
  // run. Called without `stateLock` held. Every refusal is built with `failReply`; a success is
  // {"text": transcript}.
  virtual message transcribe(const message& request, const failReplyFn& failReply) = 0;
  // The "status" reply naming the application `app`. Called with `stateLock` held.
  virtual message capabilities(const std::string& app) = 0;
};

// The transcriber that `handle` routes to. Install it before connection tasks start (start-up,
// or a test's set-up); null restores the built-in replies. The transcriber must outlive its use.
void installTranscriber(transcriber* t);
transcriber& activeTranscriber();
