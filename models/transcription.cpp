#include "models/transcription.h"

#include <cstdint>

#include "platform/base64.h"
#include "platform/utf8.h"
#include "protocol/limits.h"

namespace models {

namespace {
constexpr std::size_t maxAudioBytes = protocol::receiverLimits::audioBytes;
constexpr std::size_t maxEncodedLength = (maxAudioBytes + 2) / 3 * 4;  // its padded base64
constexpr std::size_t minAudioBytes = protocol::receiverLimits::sampleRate / 10 * 2;  // 0.1 s
constexpr int silenceLimit = 98;  // sample magnitude that still counts as silence
constexpr std::size_t maxVocabularyBytes = protocol::receiverLimits::promptBytes;
constexpr std::size_t maxTranscriptBytes = protocol::receiverLimits::transcriptBytes;
static_assert(maxEncodedLength == 5'120'000 && minAudioBytes == 3'200);
}  // namespace

bool decodeRecording(std::string_view value, std::string& pcm) {
  if (value.size() > maxEncodedLength) return false;
  auto decoded = platform::base64Decode(value);
  if (!decoded || decoded->size() < minAudioBytes || decoded->size() > maxAudioBytes ||
      decoded->size() % 2 != 0)
    return false;
  pcm.assign(decoded->begin(), decoded->end());
  return true;
}

std::string vocabularyHint(std::string_view text) {
  if (text.size() > maxVocabularyBytes || !platform::validUtf8(text)) return {};
  if (text.find("<|") != std::string_view::npos || platform::hasControlOrSeparator(text)) return {};
  return std::string(platform::trimWhiteSpace(text));
}

std::string speechLanguage(const protocol::message& request) {
  auto spoken = protocol::fieldView(request, "speechLang");
  if (spoken == "zh" || spoken == "en") return std::string(spoken);
  auto lang = protocol::fieldView(request, "lang");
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

protocol::message statusReply(const std::string& app, bool whisper) {
  return {{"platform", "windows"}, {"submit", "0"}, {"whisperEngine", "whisper.cpp"},
          {"app", app}, {"whisper", whisper ? "1" : "0"}};
}

protocol::message noModelReply(const protocol::failReplyFn& fail) { return audioRefusals::noModel.reply(fail); }

std::string_view usableTranscript(std::string_view output) {
  auto text = platform::trimWhiteSpace(output);
  if (text.size() > maxTranscriptBytes || !platform::validUtf8(text)) return {};
  return text;
}

}  // namespace models
