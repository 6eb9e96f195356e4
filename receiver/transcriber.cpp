/*
 * Stands in for transcription where there is none: a recording is refused without being looked at.
 */
#include "receiver/transcriber.h"

#include "models/transcription.h"

namespace receiving {

namespace {

class noModel final : public transcriber {
public:
  protocol::message transcribe(const protocol::message&, const protocol::failReplyFn& failReply) override {
    return models::noModelReply(failReply);
  }
  protocol::message capabilities(const std::string& app) override { return models::statusReply(app, false); }
};

}  // namespace

transcriber& noTranscription() {
  // Built on the first call and shared; it holds no state.
  static noModel none;
  return none;
}

}  // namespace receiving
