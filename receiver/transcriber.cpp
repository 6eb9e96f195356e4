#include "receiver/transcriber.h"

#include <atomic>

namespace {

// A receiver without local transcription: no model is ever ready.
class noModel final : public transcriber {
public:
  message transcribe(const message&, const failReplyFn& failReply) override {
    return failReply("请先在 Windows 羽驿选择并下载 Whisper 模型", "Choose and download a Whisper model on Windows first");
  }
  message capabilities(const std::string& app) override {
    return {{"platform", "windows"}, {"submit", "0"}, {"whisperEngine", "whisper.cpp"}, {"app", app}, {"whisper", "0"}};
  }
};

noModel builtIn;
std::atomic<transcriber*> installed{nullptr};

}  // namespace

void installTranscriber(transcriber* t) { installed.store(t); }

transcriber& activeTranscriber() {
  transcriber* t = installed.load();
  return t ? *t : builtIn;
}
