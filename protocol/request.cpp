#include "protocol/request.h"

#include "platform/base64.h"
#include "protocol/json.h"
#include "protocol/limits.h"

namespace protocol {

namespace {

constexpr std::string_view audioOp = "audio";

constexpr std::size_t maxAudioBytes = receiverLimits::audioBytes;
constexpr std::size_t maxEncodedLength = (maxAudioBytes + 2) / 3 * 4;       // its padded base64
constexpr std::size_t minAudioBytes = receiverLimits::sampleRate / 10 * 2;  // 0.1 s
static_assert(maxEncodedLength == 5'120'000 && minAudioBytes == 3'200);

bool withinBounds(std::size_t bytes) { return bytes >= minAudioBytes && bytes <= maxAudioBytes && bytes % 2 == 0; }

std::optional<std::string> decodeSamples(std::string_view value) {
  if (value.size() > maxEncodedLength) return std::nullopt;
  auto decoded = platform::base64Decode(value);
  if (!decoded || !withinBounds(decoded->size())) return std::nullopt;
  return std::string(decoded->begin(), decoded->end());
}

std::optional<speechLanguage> statedLanguage(std::string_view spoken) {
  if (spoken == "zh") return speechLanguage::chinese;
  if (spoken == "en") return speechLanguage::english;
  return std::nullopt;
}

speechLanguage languageOfTag(std::string_view lang) {
  return lang.substr(0, lang.find('-')) == "en" ? speechLanguage::english : speechLanguage::chinese;
}

textRequest parseText(const message& m) {
  textRequest t;
  if (auto token = m.find("token"); token != m.end()) t.token = token->second;
  const std::string_view value = fieldView(m, "value");
  if (value.size() <= receiverLimits::maxTextBytes) t.value = std::string(value);
  return t;
}

operation parseOperation(const message& m) {
  const std::string_view op = fieldView(m, "op");
  if (op == "begin") return beginRequest{};
  if (op == "text") return parseText(m);
  if (op == "key") return keyRequest{field(m, "value")};
  if (op == "status") return statusRequest{};
  if (isAudio(m)) return parseRecording(m);
  return unknownRequest{};
}

}  // namespace

recording parseRecording(const message& m) {
  recording r = recordingOf(decodeSamples(fieldView(m, "value")), fieldView(m, "speechLang"), fieldView(m, "lang"));
  // A longer one gives no prompt at all: it is never copied.
  const std::string_view vocabulary = fieldView(m, "vocabulary");
  if (vocabulary.size() <= receiverLimits::promptBytes) r.vocabulary = vocabulary;
  return r;
}

request parseRequest(const message& m) { return {field(m, "lang"), field(m, "target"), parseOperation(m)}; }

bool isAudioText(std::string_view text) { return messageFieldIs(text, "op", audioOp); }

bool isAudio(const message& m) { return fieldView(m, "op") == audioOp; }

std::optional<std::string> checkedText(std::string value) {
  if (value.size() > receiverLimits::maxTextBytes) return std::nullopt;
  return value;
}

std::optional<std::string> checkedSamples(std::string samples) {
  if (!withinBounds(samples.size())) return std::nullopt;
  return samples;
}

recording recordingOf(std::optional<std::string> samples, std::string_view speechLang, std::string_view lang) {
  recording r;
  r.samples = std::move(samples);
  r.stated = statedLanguage(speechLang);
  r.spoken = r.stated.value_or(languageOfTag(lang));
  return r;
}

}  // namespace protocol
