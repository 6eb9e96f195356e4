#include "models/transcription.h"

#include <cstdint>

#include "platform/utf8.h"
#include "protocol/limits.h"

namespace models {

namespace {
constexpr int silenceLimit = 98;  // sample magnitude that still counts as silence
constexpr std::size_t maxVocabularyBytes = protocol::receiverLimits::promptBytes;
constexpr std::size_t maxTranscriptBytes = protocol::receiverLimits::transcriptBytes;

class noModel final : public transcriptionService {
public:
  transcriptionOutcome transcribe(const protocol::recording&) override { return {transcriptionResult::noModel, {}}; }
  bool modelUsable() override { return false; }
};
}  // namespace

transcriptionService& noTranscription() {
  static noModel none;
  return none;
}

std::string vocabularyHint(std::string_view text) {
  if (text.size() > maxVocabularyBytes || !platform::validUtf8(text)) return {};
  if (text.find("<|") != std::string_view::npos || platform::hasControlOrSeparator(text)) return {};
  return std::string(platform::trimWhiteSpace(text));
}

std::string engineLanguage(protocol::speechLanguage spoken) {
  return spoken == protocol::speechLanguage::english ? "en" : "zh";
}

bool hasSound(std::string_view pcm) {
  for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
    auto sample =
        static_cast<std::int16_t>(static_cast<std::uint8_t>(pcm[i]) | (static_cast<std::uint8_t>(pcm[i + 1]) << 8));
    if (sample < -silenceLimit || sample > silenceLimit) return true;
  }
  return false;
}

std::string_view usableTranscript(std::string_view output) {
  auto text = platform::trimWhiteSpace(output);
  if (text.size() > maxTranscriptBytes || !platform::validUtf8(text)) return {};
  return text;
}

}  // namespace models
