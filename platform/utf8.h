#pragma once
// UTF-8, the encoding of every text inside the program: the one decoder and encoder, and the
// checks built on them for texts that cross the request boundary. Well formed is Unicode's own
// definition: overlong forms, surrogates and code points above U+10FFFF are malformed.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t replacementCharacter = 0xFFFD;

// The length (1 to 4) of the well-formed character that starts at text[at], or 0 when the bytes
// there are malformed or cut off by the end of `text`. `at` is less than text.size().
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);
// The character that starts at text[at], with `at` advanced past it; nothing when malformed,
// with `at` advanced by one byte, so that decoding always makes progress.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& at);

// One character's encoding: the first `size` (1 to 4) of `bytes`.
struct utf8Bytes {
  std::array<char, 4> bytes{};
  std::size_t size = 0;
  const char* begin() const { return bytes.data(); }
  const char* end() const { return bytes.data() + size; }
};
// `c` is a Unicode scalar value: at most U+10FFFF and not a surrogate.
utf8Bytes encodeUtf8(char32_t c);
void appendUtf8(std::string& out, char32_t c);

bool validUtf8(std::string_view text);
// The Unicode White_Space property.
bool isWhiteSpace(char32_t c);
// `text` without the white space at both ends. Bytes that are not valid UTF-8 are never trimmed.
std::string_view trimWhiteSpace(std::string_view text);
// True when `text` (valid UTF-8) holds a control character (U+0000 to U+001F, U+007F to
// U+009F) or the line or paragraph separator (U+2028, U+2029).
bool hasControlOrSeparator(std::string_view text);

}  // namespace platform
