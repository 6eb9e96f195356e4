/*
 * Checks, trims and scans UTF-8 text one character at a time. `decodeAt` does the decoding for all
 * three public functions and moves forward even on malformed bytes, so their loops end on any
 * input. Trimming returns a view into the caller's text and copies nothing.
 */
#include "models/utf8_text.h"

#include <cstdint>

namespace models {

namespace {
// Lies above 0x10FFFF, so no decoded character can equal it.
constexpr char32_t invalid = 0xFFFFFFFF;

// Decodes the character at `at`, advancing it; `invalid` (advancing one byte) when malformed.
char32_t decodeAt(std::string_view text, std::size_t& at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(at);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // Refuses a byte that cannot start a character, and a character cut off by the end of the text.
  if (length == 0 || at + length > text.size()) return ++at, invalid;
  if (length == 1) return ++at, lead;
  // Keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for three and 0x07
  // for four.
  char32_t code = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return ++at, invalid;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Indexed by length, to refuse overlong forms: 0xC0 0xAF decodes to 0x2F, below the 0x80 that
  // two bytes must reach.
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return ++at, invalid;
  at += length;
  return code;
}

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The start of the character that ends just before `end` (a continuation run of at most 3).
std::size_t previousStart(std::string_view text, std::size_t end) {
  // Needs `end` above 0, which the trimming loop ensures.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}
}  // namespace

bool validUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();)
    if (decodeAt(text, at) == invalid) return false;
  return true;
}

std::string_view trimWhiteSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!isWhiteSpace(decodeAt(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = previousStart(text, end);
    std::size_t next = start;
    char32_t c = decodeAt(text, next);
    // The character must end exactly at `end`. In "a", space, 0x80 the step back lands on the
    // space, which ends one byte early, so the stray byte stops the trimming. `start` may also
    // fall before `begin`, into white space already removed.
    if (start < begin || next != end || !isWhiteSpace(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool hasControlOrSeparator(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = decodeAt(text, at);
    // Malformed bytes decode to `invalid` and are not reported here, so callers check `validUtf8`
    // first where that matters.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return true;
  }
  return false;
}

}  // namespace models
