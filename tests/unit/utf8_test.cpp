/*
 * Checks the UTF-8 primitives and the text rules built on them. Encoding and decoding are tried on
 * every scalar value, and white space on every code point, so no range boundary is left to chance.
 * Malformed input, trimming and control characters use chosen byte strings, where the danger is a
 * byte mistaken for a character.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "platform/utf8.h"

namespace {

// Lies above U+10FFFF, so it cannot be confused with a decoded character.
constexpr std::uint32_t refused = 0xFFFFFFFF;

// The one character `text` holds, as a number gtest can print; `refused` otherwise.
std::uint32_t decodeWhole(std::string_view text) {
  std::size_t at = 0;
  const std::optional<char32_t> c = platform::decodeUtf8(text, at);
  // `at` has moved past the decoded character, so leftover bytes count as a refusal too.
  return c && at == text.size() ? *c : refused;
}

std::string encoded(char32_t c) {
  std::string out;
  platform::appendUtf8(out, c);
  return out;
}

}  // namespace

TEST(Utf8, EveryScalarValueRoundTripsInItsShortestForm) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not scalar values and have no valid UTF-8 form.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string bytes = encoded(c);
    // One byte holds 7 bits of the character, two hold 11, three 16, which sets the limits 0x80,
    // 0x800 and 0x10000.
    const std::size_t shortest = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    ASSERT_EQ(bytes.size(), shortest) << std::hex << std::uint32_t(c);
    ASSERT_EQ(platform::utf8SequenceLength(bytes, 0), shortest) << std::hex << std::uint32_t(c);
    ASSERT_EQ(decodeWhole(bytes), std::uint32_t(c)) << std::hex << std::uint32_t(c);
  }
}

TEST(Utf8, MalformedSequencesAreRefusedOneByteAtATime) {
  const std::string_view cases[] = {
      "\x80",  // a continuation byte alone
      "\xBF",
      "\xC0\xAF",  // overlong forms
      "\xC1\xBF",
      "\xE0\x9F\xBF",
      "\xF0\x8F\xBF\xBF",
      "\xED\xA0\x80",  // surrogates
      "\xED\xBF\xBF",
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF5\x80\x80\x80",
      "\xFF",
      "\xC3",  // cut off by the end
      "\xE6\xB1",
      "\xF0\x9F\x98",
      "\xE6"
      "a"
      "\xB1",  // a tail byte missing
  };
  for (std::string_view text : cases) {
    std::size_t at = 0;
    EXPECT_EQ(platform::utf8SequenceLength(text, 0), 0u) << testing::PrintToString(text);
    EXPECT_FALSE(platform::decodeUtf8(text, at).has_value()) << testing::PrintToString(text);
    // Even a refused sequence moves the position by one byte, so a scanning loop always advances
    // and the next byte gets its own chance: in E6 "a" B1 the "a" is still found.
    EXPECT_EQ(at, 1u) << testing::PrintToString(text);
    EXPECT_FALSE(platform::validUtf8(text)) << testing::PrintToString(text);
  }
  EXPECT_TRUE(platform::validUtf8(""));
  EXPECT_TRUE(platform::validUtf8("a\xC3\xA9\xE6\xB1\x89\xF0\x9F\x98\x80"));
  EXPECT_FALSE(platform::validUtf8("good until the end \xC3"));
}

TEST(Utf8, WhiteSpaceIsExactlyUnicodesWhiteSpaceProperty) {
  // PropList.txt's White_Space code points.
  const std::set<char32_t> whiteSpace = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                         0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                         0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // Surrogates are included here, as the function takes a code point and not bytes.
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    ASSERT_EQ(platform::isWhiteSpace(c), whiteSpace.count(c) == 1) << std::hex << std::uint32_t(c);
}

TEST(Utf8, TrimsWhiteSpaceAtBothEndsOnly) {
  struct {
    std::string_view in, out;
  } cases[] = {
      {" \t\n a b \r\n", "a b"},
      {"\xE3\x80\x80"
       "全角"
       "\xE3\x80\x80",
       "全角"},  // U+3000
      {"\xC2\x85"
       "x"
       "\xC2\xA0",
       "x"},  // U+0085, U+00A0
      {"\xE2\x80\xA8"
       "x"
       "\xE2\x80\xAF",
       "x"},  // U+2028, U+202F
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x"},  // U+200B is not white space
      {"\x85"
       "x ",
       "\x85"
       "x"},                // a bare byte is not U+0085
      {" x\xA0", "x\xA0"},  // nor is a continuation byte alone
      {" \xC3", "\xC3"},    // a cut-off character stays
      {"   ", ""},
      {"", ""},
  };
  // Trimming has to work on whole characters: the last byte of U+00A0 is A0, yet a lone A0 at the
  // end must stay.
  for (const auto& c : cases) EXPECT_EQ(platform::trimWhiteSpace(c.in), c.out) << testing::PrintToString(c.in);
}

// The C1 range ends at U+009F, so C2 9F is found and C2 A0 is not. U+202F is white space but no
// line or paragraph separator, so it passes.
TEST(Utf8, FindsControlCharactersAndSeparators) {
  struct {
    std::string_view text;
    bool found;
  } cases[] = {
      {"plain text, Zürich, 全角", false},
      {std::string_view("a\0b", 3), true},
      {"tab\there", true},
      {"del\x7F", true},
      {"C1 \xC2\x85", true},
      {"C1 end \xC2\x9F", true},
      {"after C1 \xC2\xA0", false},
      {"line\xE2\x80\xA8", true},
      {"paragraph\xE2\x80\xA9", true},
      {"narrow space\xE2\x80\xAF", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::hasControlOrSeparator(c.text), c.found) << testing::PrintToString(c.text);
}
