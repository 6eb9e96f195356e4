#pragma once
// The translation table as stored: the English keys and, row by row, their translations in
// `tableLanguages` order (the translations of key i occupy places 7·i to 7·i+6).
#include <array>
#include <cstddef>
#include <string_view>

namespace language {

// The languages served by the translation table, in the order of every row's translations.
inline constexpr std::size_t tableLanguageCount = 7;
inline constexpr std::array<std::string_view, tableLanguageCount> tableLanguages{"ja", "ko", "es", "pt",
                                                                                 "fr", "de", "ru"};

inline constexpr std::size_t messageRowCount = 94;

extern const std::array<std::string_view, messageRowCount> messageKeys;
extern const std::array<std::string_view, messageRowCount * tableLanguageCount> messageTranslations;

}  // namespace language
