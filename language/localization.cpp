#include "language/localization.h"

#include "language/chinese_script.h"

namespace language {

namespace {

constexpr std::string_view english = "en";
constexpr std::string_view chinese = "zh";
constexpr std::string_view traditionalChinese = "zh-Hant";
// Second subtags of a Chinese tag that ask for Traditional script.
constexpr std::array<std::string_view, 4> traditionalRegions{"hk", "mo", "tw", "hant"};
// KELVIN SIGN: apart from U+0130 (which lowers to "i", a letter no language code contains) it is
// the only non-ASCII character whose lower case is ASCII ("k"), so it can spell a code ("\u212Ao").
constexpr std::string_view kelvinSign = "\xE2\x84\xAA";

// Windows primary language identifiers and the Chinese sub-languages written in Traditional
// script (Taiwan, Hong Kong, Macao, Traditional neutral).
constexpr std::uint16_t primaryChinese = 0x04;
constexpr std::array<std::uint16_t, 4> traditionalSubLanguages{1, 3, 5, 31};
struct primaryLanguage {
  std::uint16_t id;
  std::string_view code;
};
constexpr std::array<primaryLanguage, 7> primaryLanguages{
    {{0x07, "de"}, {0x0A, "es"}, {0x0C, "fr"}, {0x11, "ja"}, {0x12, "ko"}, {0x16, "pt"}, {0x19, "ru"}}};

// Lower-cases the tag and turns "_" into "-". Only characters whose lower case is ASCII can make
// a tag match a language code, so every other non-ASCII byte is carried over as it is.
std::string normalizedTag(const std::string& tag) {
  std::string out;
  out.reserve(tag.size());
  for (std::size_t i = 0; i < tag.size(); ++i) {
    const char c = tag[i];
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c == '_') {
      out += '-';
    } else if (std::string_view(tag).substr(i, kelvinSign.size()) == kelvinSign) {
      out += 'k';
      i += kelvinSign.size() - 1;
    } else {
      out += c;
    }
  }
  return out;
}

// The part of `text` before its first "-" (all of it when there is none).
std::string_view firstSubtag(std::string_view text) { return text.substr(0, text.find('-')); }

// The rest after the first "-", empty when there is none.
std::string_view afterFirstSubtag(std::string_view text) {
  const auto dash = text.find('-');
  return dash == std::string_view::npos ? std::string_view{} : text.substr(dash + 1);
}

template <typename List, typename Value>
bool contains(const List& list, const Value& value) {
  for (const auto& item : list)
    if (item == value) return true;
  return false;
}

// Place of `language` in `tableLanguages`, or tableLanguageCount when it is not a table language.
std::size_t tablePlace(std::string_view language) {
  for (std::size_t i = 0; i < tableLanguages.size(); ++i)
    if (tableLanguages[i] == language) return i;
  return tableLanguageCount;
}

std::unordered_map<std::string, translationRow> buildMessageTable() {
  std::unordered_map<std::string, translationRow> table;
  table.reserve(messageKeys.size());
  for (std::size_t row = 0; row < messageKeys.size(); ++row) {
    translationRow translations;
    for (std::size_t place = 0; place < tableLanguageCount; ++place)
      translations[place] = std::string(messageTranslations[row * tableLanguageCount + place]);
    table.emplace(std::string(messageKeys[row]), std::move(translations));
  }
  return table;
}

// The English text, or its translation for the table language at `place` when there is one.
std::string translated(std::size_t place, const std::string& englishText) {
  const auto& table = messageTable();
  const auto row = table.find(englishText);
  if (row == table.end() || row->second[place].empty()) return englishText;
  return row->second[place];
}

}  // namespace

// A function-local static: C++ initialises it exactly once, thread-safely, on first use, so no
// caller has to fill the table before starting threads and no lookup ever sees it half-built.
// After that it is only read, so lookups take no lock.
const std::unordered_map<std::string, translationRow>& messageTable() {
  static const std::unordered_map<std::string, translationRow> table = buildMessageTable();
  return table;
}

namespace {
// Fills the table while the program starts, before main and so before any thread exists; the
// stored arrays are constinit, so they are complete by then. Should another file's
// start-up code ask first, the function-local static above still builds the table exactly once.
[[maybe_unused]] const auto& tableFilledAtStart = messageTable();
}  // namespace

// Traditional script is made from the call site's Simplified text on every call; nothing is cached.
std::string localized(const std::string& language, const std::string& chineseText, const std::string& englishText,
                      scriptMapping& mapping) {
  if (language == traditionalChinese) return chineseScript(chineseText, std::string(traditionalChinese), mapping);
  if (language == chinese) return chineseText;
  const std::size_t place = tablePlace(language);
  if (place == tableLanguageCount) return englishText;
  return translated(place, englishText);
}

std::string filled(std::string text, std::initializer_list<std::string_view> values) {
  constexpr std::string_view placeholder = "%s";
  std::size_t at = 0;
  for (std::string_view value : values) {
    at = text.find(placeholder, at);
    if (at == std::string::npos) break;
    text.replace(at, placeholder.size(), value);
    at += value.size();
  }
  return text;
}

std::string messageLanguage(const std::string& tag, const std::string& fallback) {
  const std::string lowered = normalizedTag(tag);
  const std::string_view primary = firstSubtag(lowered);
  if (primary == english) return std::string(english);
  if (primary == chinese) {
    const std::string_view second = firstSubtag(afterFirstSubtag(lowered));
    return std::string(contains(traditionalRegions, second) ? traditionalChinese : chinese);
  }
  if (tablePlace(primary) != tableLanguageCount) return std::string(primary);
  return fallback;
}

std::string uiLanguageFor(std::uint16_t langId) {
  const std::uint16_t primary = langId & 0x3FF;
  const std::uint16_t sub = langId >> 10;
  if (primary == primaryChinese)
    return std::string(contains(traditionalSubLanguages, sub) ? traditionalChinese : chinese);
  for (const auto& language : primaryLanguages)
    if (language.id == primary) return std::string(language.code);
  return std::string(english);
}

}  // namespace language
