/*
 * Converts text between UTF-8 and UTF-16 and back, and checks that malformed input on either side
 * turns into U+FFFD.
 */
#include <gtest/gtest.h>

#include "platform/utf16.h"

TEST(Utf16, ConvertsBothWaysIncludingSurrogatePairs) {
  const std::string text = "a\xC3\xA9\xE6\xB1\x89\xF0\x9F\x98\x80";  // a é 汉 😀
  std::u16string units = platform::utf8ToUtf16(text);
  // U+1F600 less 0x10000 is 0xF600; its upper ten bits give 0xD83D, its lower ten 0xDE00.
  EXPECT_EQ(units, (std::u16string{u'a', 0xE9, 0x6C49, 0xD83D, 0xDE00}));
  EXPECT_EQ(platform::utf16ToUtf8(units), text);
}

TEST(Utf16, MalformedInputBecomesReplacementCharacter) {
  struct {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\xFF"
       "a",
       {0xFFFD, u'a'}},
      {"\xC3", {0xFFFD}},                          // truncated sequence
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},              // overlong
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // encoded surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(platform::utf8ToUtf16(c.in), c.out);
  // A high surrogate without its partner is replaced alone; the "x" after it survives.
  EXPECT_EQ(platform::utf16ToUtf8(std::u16string{0xD800, u'x'}),
            "\xEF\xBF\xBD"
            "x");
}
