#include "receiver/transcriber.h"

#include <atomic>

#include "models/transcription.h"

namespace {

// A receiver without local transcription: no model is ever ready.
class noModel final : public transcriber {
public:
  message transcribe(const message&, const failReplyFn& failReply) override { return noModelReply(failReply); }
  message capabilities(const std::string& app) override { return statusReply(app, false); }
};

noModel builtIn;
std::atomic<transcriber*> installed{nullptr};

}  // namespace

void installTranscriber(transcriber* t) { installed.store(t); }

transcriber& activeTranscriber() {
  transcriber* t = installed.load();
  return t ? *t : builtIn;
}
