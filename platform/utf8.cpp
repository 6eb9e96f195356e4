// Well-formedness follows Unicode's table of well-formed byte sequences: the second byte's range
// depends on the lead, which is what rules out overlong forms, surrogates and code points above
// U+10FFFF without decoding first.
#include "platform/utf8.h"

#include <cstdint>

namespace platform {

namespace {

std::uint8_t byteAt(std::string_view text, std::size_t at) { return static_cast<std::uint8_t>(text[at]); }

bool inRange(std::string_view text, std::size_t at, std::uint8_t low, std::uint8_t high) {
  return at < text.size() && byteAt(text, at) >= low && byteAt(text, at) <= high;
}

bool isContinuation(std::string_view text, std::size_t at) { return inRange(text, at, 0x80, 0xBF); }

// The start of the character that ends just before `end`: back over at most 3 continuation bytes.
std::size_t previousStart(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && isContinuation(text, start)) --start;
  return start;
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const std::uint8_t lead = byteAt(text, at);
  if (lead < 0x80) return 1;
  const bool tail1 = isContinuation(text, at + 1);
  const bool tail2 = isContinuation(text, at + 2);
  const bool tail3 = isContinuation(text, at + 3);
  if (lead >= 0xC2 && lead <= 0xDF) return tail1 ? 2 : 0;
  if (lead == 0xE0) return inRange(text, at + 1, 0xA0, 0xBF) && tail2 ? 3 : 0;
  if (lead == 0xED) return inRange(text, at + 1, 0x80, 0x9F) && tail2 ? 3 : 0;
  if (lead >= 0xE1 && lead <= 0xEF) return tail1 && tail2 ? 3 : 0;
  if (lead == 0xF0) return inRange(text, at + 1, 0x90, 0xBF) && tail2 && tail3 ? 4 : 0;
  if (lead >= 0xF1 && lead <= 0xF3) return tail1 && tail2 && tail3 ? 4 : 0;
  if (lead == 0xF4) return inRange(text, at + 1, 0x80, 0x8F) && tail2 && tail3 ? 4 : 0;
  return 0;
}

std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& at) {
  const std::size_t length = utf8SequenceLength(text, at);
  if (length == 0) {
    ++at;
    return std::nullopt;
  }
  const std::uint8_t lead = byteAt(text, at);
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) c = c << 6 | (byteAt(text, at + k) & 0x3F);
  at += length;
  return c;
}

utf8Bytes encodeUtf8(char32_t c) {
  auto unit = [](char32_t bits) { return static_cast<char>(bits); };
  if (c < 0x80) return {{unit(c)}, 1};
  if (c < 0x800) return {{unit(0xC0 | c >> 6), unit(0x80 | (c & 0x3F))}, 2};
  if (c < 0x10000) return {{unit(0xE0 | c >> 12), unit(0x80 | (c >> 6 & 0x3F)), unit(0x80 | (c & 0x3F))}, 3};
  return {{unit(0xF0 | c >> 18), unit(0x80 | (c >> 12 & 0x3F)), unit(0x80 | (c >> 6 & 0x3F)), unit(0x80 | (c & 0x3F))},
          4};
}

void appendUtf8(std::string& out, char32_t c) {
  const utf8Bytes encoded = encodeUtf8(c);
  out.append(encoded.begin(), encoded.end());
}

bool validUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();)
    if (!decodeUtf8(text, at)) return false;
  return true;
}

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trimWhiteSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    const std::optional<char32_t> c = decodeUtf8(text, next);
    if (!c || !isWhiteSpace(*c)) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previousStart(text, end);
    std::size_t next = start;
    const std::optional<char32_t> c = decodeUtf8(text, next);
    if (start < begin || next != end || !c || !isWhiteSpace(*c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool hasControlOrSeparator(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = decodeUtf8(text, at).value_or(replacementCharacter);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return true;
  }
  return false;
}

}  // namespace platform
