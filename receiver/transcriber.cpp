#include "receiver/transcriber.h"

#include "models/transcription.h"

namespace {

class noModel final : public transcriber {
public:
  message transcribe(const message&, const failReplyFn& failReply) override { return noModelReply(failReply); }
  message capabilities(const std::string& app) override { return statusReply(app, false); }
};

}  // namespace

transcriber& noTranscription() {
  static noModel none;
  return none;
}
