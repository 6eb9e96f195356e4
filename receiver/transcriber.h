#pragma once
// What request handling asks of local transcription: the "audio" and "status" operations.
#include <string>

#include "models/manager.h"
#include "protocol/message.h"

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

// Transcription by a model manager, which must outlive it.
class modelTranscriber final : public transcriber {
public:
  explicit modelTranscriber(modelManager& models) : models(models) {}
  message transcribe(const message& request, const failReplyFn& failReply) override {
    return models.transcribe(request, failReply);
  }
  message capabilities(const std::string& app) override { return models.capabilities(app); }

private:
  modelManager& models;
};

// A receiver without local transcription: "status" says "whisper" "0", "audio" is refused as
// "no model" whatever it holds.
transcriber& noTranscription();
