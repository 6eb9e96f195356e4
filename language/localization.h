#pragma once
// Every visible text and every error returned to the phone is written as a pair (Chinese text in
// Simplified script, English text) and resolved here for one of the ten language codes:
// "en", "zh", "zh-Hant", "ja", "ko", "es", "pt", "fr", "de", "ru". Pure functions over a constant
// table; safe on any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "language/chinese_script.h"
#include "language/messages.h"

namespace language {

// English text (exactly as the calling code writes it) to its translations in `tableLanguages`
// order; an empty translation counts as missing. Built on first use, read-only afterwards.
using translationRow = std::array<std::string, tableLanguageCount>;
const std::unordered_map<std::string, translationRow>& messageTable();

// Traditional script goes through `mapping`.
std::string localized(const std::string& language, const std::string& chinese, const std::string& english,
                      scriptMapping& mapping = systemScriptMapping());
// `text` (a localized text) with each "%s" in turn replaced by the next of `values`, as text: a
// value is never read as a format, and a "%s" inside a value is not replaced again. Placeholders
// beyond the values stay as they are.
std::string filled(std::string text, std::initializer_list<std::string_view> values);

// Maps a phone's language tag onto one of the ten codes, or returns `fallback` unchanged.
std::string messageLanguage(const std::string& tag, const std::string& fallback);

// The user-interface language for a Windows language identifier (primary language in the low
// ten bits, sub-language above them); always one of the ten codes.
std::string uiLanguageFor(std::uint16_t langId);

}  // namespace language
