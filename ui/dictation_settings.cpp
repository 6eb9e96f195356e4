#include "ui/dictation_settings.h"

namespace ui {

namespace {

constexpr std::string_view hotkeyName = "hotkey", modeName = "mode", speechName = "speech";
constexpr std::string_view holdValue = "hold", toggleValue = "toggle";

void apply(dictationSettings& settings, std::string_view name, std::string_view value) {
  if (name == hotkeyName && (value == hotkeyOff || hotkeyNamed(value))) settings.hotkey = value;
  if (name == modeName && value == holdValue) settings.mode = talkMode::hold;
  if (name == modeName && value == toggleValue) settings.mode = talkMode::toggle;
  if (name == speechName && (value == "en" || value == "zh")) settings.speech = value;
}

std::string_view withoutCarriageReturn(std::string_view line) {
  return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

}  // namespace

std::optional<hotkeyChoice> hotkeyNamed(std::string_view id) {
  for (const hotkeyChoice& choice : hotkeyChoices)
    if (choice.id == id) return choice;
  return std::nullopt;
}

bool releasesHotkey(const hotkeyChoice& key, unsigned virtualKey) {
  // VK_SHIFT, VK_CONTROL, VK_MENU and their left and right keys.
  const bool shift = virtualKey == 0x10 || virtualKey == 0xA0 || virtualKey == 0xA1;
  const bool control = virtualKey == 0x11 || virtualKey == 0xA2 || virtualKey == 0xA3;
  const bool alt = virtualKey == 0x12 || virtualKey == 0xA4 || virtualKey == 0xA5;
  return virtualKey == key.virtualKey || (shift && (key.modifiers & hotkeyModifier::shift)) ||
         (control && (key.modifiers & hotkeyModifier::control)) || (alt && (key.modifiers & hotkeyModifier::alt));
}

std::string speechLanguageFor(const dictationSettings& settings, const std::string& uiLanguage) {
  if (!settings.speech.empty()) return settings.speech;
  return uiLanguage == "zh" || uiLanguage == "zh-Hant" ? "zh" : "en";
}

dictationSettings parseDictationSettings(std::string_view text) {
  dictationSettings settings;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = withoutCarriageReturn(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::size_t equals = line.find('=');
    if (equals != std::string_view::npos) apply(settings, line.substr(0, equals), line.substr(equals + 1));
  }
  return settings;
}

std::string formatDictationSettings(const dictationSettings& settings) {
  std::string text = std::string(hotkeyName) + "=" + settings.hotkey + "\n";
  text += std::string(modeName) + "=" + std::string(settings.mode == talkMode::hold ? holdValue : toggleValue) + "\n";
  if (!settings.speech.empty()) text += std::string(speechName) + "=" + settings.speech + "\n";
  return text;
}

}  // namespace ui
