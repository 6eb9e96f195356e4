#pragma once
// What request handling asks of local transcription: the "audio" and "status" operations.
#include <string>

#include "models/manager.h"
#include "protocol/message.h"

namespace receiving {

class transcriber {
public:
  virtual ~transcriber() = default;
  // The "audio" operation: validates and transcribes the recording, blocking for the whole engine
  // run. Called without `stateLock` held. Every refusal is built with `failReply`; a success is
  // {"text": transcript}.
  virtual protocol::message transcribe(const protocol::message& request, const protocol::failReplyFn& failReply) = 0;
  // The "status" reply naming the application `app`. Called with `stateLock` held.
  virtual protocol::message capabilities(const std::string& app) = 0;
};

// Transcription by a model manager, which must outlive it.
class modelTranscriber final : public transcriber {
public:
  explicit modelTranscriber(models::modelManager& models) : models(models) {}
  protocol::message transcribe(const protocol::message& request, const protocol::failReplyFn& failReply) override {
    return models.transcribe(request, failReply);
  }
  protocol::message capabilities(const std::string& app) override { return models.capabilities(app); }

private:
  models::modelManager& models;
};

// A receiver without local transcription: "status" says "whisper" "0", "audio" is refused as
// "no model" whatever it holds.
transcriber& noTranscription();

}  // namespace receiving
