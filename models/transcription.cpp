#include "models/transcription.h"

#include <cstdint>

#include "models/manager.h"
#include "models/undo_on_exit.h"
#include "models/utf8_text.h"
#include "platform/base64.h"
#include "protocol/limits.h"

namespace {
constexpr std::size_t maxAudioBytes = receiverLimits::audioBytes;
constexpr std::size_t maxEncodedLength = (maxAudioBytes + 2) / 3 * 4;  // its padded base64
constexpr std::size_t minAudioBytes = receiverLimits::sampleRate / 10 * 2;  // 0.1 s
constexpr int silenceLimit = 98;  // sample magnitude that still counts as silence
constexpr std::size_t maxVocabularyBytes = receiverLimits::promptBytes;
constexpr std::size_t maxTranscriptBytes = receiverLimits::transcriptBytes;
static_assert(maxEncodedLength == 5'120'000 && minAudioBytes == 3'200);

struct refusal {
  const char* chinese;
  const char* english;
};
constexpr refusal invalidRecording{"录音长度或格式无效", "Invalid recording length or format"};
constexpr refusal noSpeech{"未检测到语音", "No speech detected"};
constexpr refusal alreadyTranscribing{"正在转写另一段录音", "Already transcribing another recording"};
constexpr refusal noModel{"请先在 Windows 羽驿选择并下载 Whisper 模型",
                          "Choose and download a Whisper model on Windows first"};
constexpr refusal interrupted{"转写中断或超时，请缩短录音",
                              "Transcription interrupted or timed out. Try a shorter recording."};
constexpr refusal engineFailed{"本机转写失败，请检查模型或切回手机听写",
                               "Transcription failed. Check the model or use phone dictation."};
constexpr refusal noTranscript{"未识别到有效文字", "No valid transcript"};

message refuse(const failReplyFn& fail, const refusal& r) { return fail(r.chinese, r.english); }

// The decoded recording, or nothing when its encoding or length is out of bounds.
bool decodeRecording(std::string_view value, std::string& pcm) {
  if (value.size() > maxEncodedLength) return false;
  auto decoded = base64Decode(value);
  if (!decoded || decoded->size() < minAudioBytes || decoded->size() > maxAudioBytes ||
      decoded->size() % 2 != 0)
    return false;
  pcm.assign(decoded->begin(), decoded->end());
  return true;
}
}  // namespace

std::string vocabularyHint(std::string_view text) {
  if (text.size() > maxVocabularyBytes || !validUtf8(text)) return {};
  if (text.find("<|") != std::string_view::npos || hasControlOrSeparator(text)) return {};
  return std::string(trimWhiteSpace(text));
}

std::string speechLanguage(const message& request) {
  auto spoken = fieldView(request, "speechLang");
  if (spoken == "zh" || spoken == "en") return std::string(spoken);
  auto lang = fieldView(request, "lang");
  return lang.substr(0, lang.find('-')) == "en" ? "en" : "zh";
}

bool hasSound(std::string_view pcm) {
  for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
    auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(pcm[i]) |
                                            (static_cast<std::uint8_t>(pcm[i + 1]) << 8));
    if (sample < -silenceLimit || sample > silenceLimit) return true;
  }
  return false;
}

message statusReply(const std::string& app, bool whisper) {
  return {{"platform", "windows"}, {"submit", "0"}, {"whisperEngine", "whisper.cpp"},
          {"app", app}, {"whisper", whisper ? "1" : "0"}};
}

message noModelReply(const failReplyFn& fail) { return refuse(fail, noModel); }

message modelManager::transcribe(const message& request, const failReplyFn& fail) {
  std::string pcm;
  if (!decodeRecording(fieldView(request, "value"), pcm)) return refuse(fail, invalidRecording);
  if (!hasSound(pcm)) return refuse(fail, noSpeech);

  context deadline = context::background();
  std::filesystem::path model;
  {
    std::lock_guard lock(mu);
    if (state == modelState::busy) return refuse(fail, alreadyTranscribing);
    if (closed || state != modelState::ready) return refuse(fail, noModel);
    model = file;  // copied before anything is raised or set
    deadline = context::background().withTimeout(limits.transcription);
    stop = [deadline] { deadline.cancel(); };
    set(modelState::busy, 100);
    workStarted();
  }
  // Also when the run throws (no memory): a "busy" left behind would refuse every later
  // recording and keep `close` waiting for ever.
  const undoOnExit ended([&] { endTranscription(deadline); });
  return runTranscription(request, pcm, fail, model, deadline);
}

void modelManager::endTranscription(const context& deadline) {
  {
    std::lock_guard lock(mu);
    stop = nullptr;
    set(modelState::ready, 100);
  }
  deadline.cancel();
  workEnded();
}

message modelManager::runTranscription(const message& request, const std::string& audio,
                                       const failReplyFn& fail, const std::filesystem::path& model,
                                       const context& deadline) {
  auto result = run(deadline, model, speechLanguage(request), vocabularyHint(fieldView(request, "vocabulary")), audio);
  if (deadline.done()) return refuse(fail, interrupted);
  if (result.err) return refuse(fail, engineFailed);
  auto text = trimWhiteSpace(result.text);
  if (text.empty() || text.size() > maxTranscriptBytes || !validUtf8(text))
    return refuse(fail, noTranscript);
  return {{"text", std::string(text)}};
}

message modelManager::capabilities(const std::string& app) {
  auto current = status().state;
  bool usable = current == modelState::ready || current == modelState::busy;
  return statusReply(app, usable);
}
