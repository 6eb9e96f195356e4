#pragma once
// The microphone dictation's settings: which key combination starts a recording, whether it is
// held or pressed twice, and the speech language. Stored as "dictation.txt" in the data folder,
// one "name=value" line each; a missing or unreadable value keeps its default. Pure functions.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// RegisterHotKey modifier bits.
namespace hotkeyModifier {
constexpr unsigned alt = 0x1, control = 0x2, shift = 0x4;
}  // namespace hotkeyModifier

// One key combination the tray menu offers. `id` is how the settings file names it.
struct hotkeyChoice {
  std::string_view id;
  std::string_view name;  // as printed on keyboards; not translated
  unsigned modifiers;     // hotkeyModifier bits
  unsigned virtualKey;
};

// Ctrl+Alt+Space is the default: Space is the largest key and easy to hold while speaking, and
// of its neighbours Ctrl+Space (input method on/off), Shift+Space (half/full width), Alt+Space
// (the window menu) and Win+Space (keyboard layout) all belong to Windows, while Ctrl+Alt+Space
// has no meaning in Windows and common programs leave it free.
inline constexpr std::array<hotkeyChoice, 4> hotkeyChoices{{
    {"ctrl+alt+space", "Ctrl+Alt+Space", hotkeyModifier::control | hotkeyModifier::alt, 0x20},
    {"ctrl+shift+space", "Ctrl+Shift+Space", hotkeyModifier::control | hotkeyModifier::shift, 0x20},
    {"ctrl+alt+m", "Ctrl+Alt+M", hotkeyModifier::control | hotkeyModifier::alt, 'M'},
    {"pause", "Pause", 0, 0x13},
}};
inline constexpr std::string_view hotkeyOff = "off";

enum class talkMode { hold, toggle };

struct dictationSettings {
  std::string hotkey{hotkeyChoices[0].id};  // a choice's id, or "off"
  talkMode mode = talkMode::hold;
  std::string speech;  // "en" or "zh"; empty: follows the UI language

  bool operator==(const dictationSettings&) const = default;
};

// The choice named `id`; none for "off" or an unknown name.
std::optional<hotkeyChoice> hotkeyNamed(std::string_view id);
// The speech language to dictate in: the chosen one, else Chinese for a Chinese UI language
// and English for every other.
std::string speechLanguageFor(const dictationSettings& settings, const std::string& uiLanguage);

// While the key is held: a key-up of `virtualKey` ends the hold when it is the choice's key or
// one of its modifiers (either hand's Ctrl, Alt or Shift).
bool releasesHotkey(const hotkeyChoice& key, unsigned virtualKey);

dictationSettings parseDictationSettings(std::string_view text);
std::string formatDictationSettings(const dictationSettings& settings);

}  // namespace ui
