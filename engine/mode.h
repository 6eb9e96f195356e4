#pragma once
// What the second argument selects. The argument is compared code unit by code unit, so the
// same decision serves UTF-16 arguments (Windows) and UTF-8 arguments (host build).
#include <cstddef>
#include <string_view>

namespace engine {

enum class engineMode { check, transcribe };

// `language` is the code handed to the library in transcription mode: exactly "en" selects
// English, every other value selects Chinese.
struct modeChoice {
  engineMode mode;
  const char* language;  // static text, "en" or "zh"; null in check mode
};

namespace modeDetail {
template <class Char>
bool equalsAscii(std::basic_string_view<Char> text, std::string_view ascii) {
  if (text.size() != ascii.size()) return false;
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    if (text[i] != static_cast<Char>(ascii[i])) return false;
  }
  return true;
}
}  // namespace modeDetail

template <class Char>
modeChoice chooseMode(std::basic_string_view<Char> argument) {
  if (modeDetail::equalsAscii(argument, "check")) return {engineMode::check, nullptr};
  if (modeDetail::equalsAscii(argument, "en")) return {engineMode::transcribe, "en"};
  return {engineMode::transcribe, "zh"};
}

}  // namespace engine
