// Base64 and the message JSON codec: tables of accepted and refused texts.
#include <gtest/gtest.h>

#include "platform/base64.h"
#include "protocol/json.h"
#include "protocol/message.h"

using platform::base64Decode;
using protocol::decodeMessage;
using protocol::encodeMessage;
using protocol::maxMessageMembers;
using protocol::message;
using protocol::messageFieldIs;

namespace {

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(platformBase64, encodesAndDecodesRfcVectors) {
  const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    SCOPED_TRACE(plain);
    // The explicit string_view selects the text form of the encoder, and the round-trip test below
    // passes it a byte vector.
    EXPECT_EQ(platform::base64Encode(std::string_view(plain)), encoded);
    const auto decoded = base64Decode(encoded);
    // The empty text must also pass here: it decodes to a present but empty result, which is
    // different from a refusal.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(text(*decoded), plain);
  }
}

TEST(platformBase64, roundTripsEveryByteValue) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  // The lengths leave every remainder of a division by three, both short and long: 254 leaves two
  // bytes, 255 none and 256 one. Byte value 255 is reached only at length 256.
  for (std::size_t length : {0u, 1u, 2u, 3u, 254u, 255u, 256u}) {
    const std::vector<std::uint8_t> part(all.begin(), all.begin() + length);
    EXPECT_EQ(base64Decode(platform::base64Encode(part)), part);
  }
}

// Each byte string has one accepted spelling. "Zg==" is "f": a single byte takes 8 of the 12 bits
// in two characters, and the other four must be zero. In "Zh==" the h stands for 33, binary
// 100001, so a leftover bit is set and the text is refused, though a lax decoder would read "f"
// again.
TEST(platformBase64, refusesNonCanonicalText) {
  const char* refused[] = {
      "Zg",     "Zm9",   "Zm9vY",                                 // length not a multiple of four
      "Zm9v\n", " Zm9v", "Zm 9v",    "Zm9v\r\nYmFy",              // whitespace
      "Zm9-",   "Zm9_",  "Zm9v*A==",                              // outside the standard alphabet
      "Z===",   "====",  "Zg=A",     "Z=g=",         "Zm9v====",  // padding misplaced or too long
      "Zh==",   "Zm9=",  "Zm8/AB==",                              // discarded bits not zero
  };
  for (const char* t : refused) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(base64Decode(t));
  }
  // The length is given because a plain C string would end at the zero byte. With four characters
  // the length check passes, so the zero has to be refused as a character outside the alphabet.
  EXPECT_FALSE(base64Decode(std::string_view("Zm9\0", 4)));
}

struct decodeCase {
  const char* name;
  // A view with its own length, so that a case can contain a zero byte or go on after one.
  std::string_view text;
  bool valid;
  // Compared only when valid is true; refused cases leave it empty.
  message expected;
};

TEST(platformJson, decodesOnlyFlatStringObjects) {
  using namespace std::literals;
  const decodeCase cases[] = {
      {"empty object", "{}", true, {}},
      {"strings", R"({"op":"type","text":"hi"})", true, {{"op", "type"}, {"text", "hi"}}},
      {"surrounding whitespace", " \n{ \"a\" : \"b\" }\t", true, {{"a", "b"}}},
      {"last duplicate wins", R"({"a":"1","a":"2"})", true, {{"a", "2"}}},
      {"null member is empty", R"({"a":null,"b":"x"})", true, {{"a", ""}, {"b", "x"}}},
      {"duplicate after null", R"({"a":null,"a":"x"})", true, {{"a", "x"}}},
      {"bare null is empty", "null", true, {}},
      {"escapes and non-ASCII",
       R"({"t":"\u4f60\ud83d\ude00\n\"","\u00e9":"\u0000"})",
       true,
       {{"t", "\xe4\xbd\xa0\xf0\x9f\x98\x80\n\""}, {"\xc3\xa9", "\0"s}}},
      {"raw UTF-8", "{\"t\":\"\xe4\xbd\xa0\"}", true, {{"t", "\xe4\xbd\xa0"}}},
      {"number member", R"({"a":1})", false, {}},
      {"boolean member", R"({"a":true})", false, {}},
      {"array member", R"({"a":["x"]})", false, {}},
      {"object member", R"({"a":{"b":"c"}})", false, {}},
      {"top-level array", R"(["a"])", false, {}},
      {"top-level string", R"("a")", false, {}},
      {"top-level number", "1", false, {}},
      {"trailing object", R"({}{})", false, {}},
      {"trailing text", R"({"a":"b"} x)", false, {}},
      {"null then text", "null x", false, {}},
      {"truncated", R"({"a":"b")", false, {}},
      {"empty text", "", false, {}},
      {"single quotes", "{'a':'b'}", false, {}},
      {"trailing comma", R"({"a":"b",})", false, {}},
      {"invalid UTF-8 byte", "{\"a\":\"\xff\"}", false, {}},
      {"overlong UTF-8", "{\"a\":\"\xc0\xaf\"}", false, {}},
      {"encoded surrogate", "{\"a\":\"\xed\xa0\x80\"}", false, {}},
      {"invalid UTF-8 in a name", "{\"\xfe\":\"a\"}", false, {}},
      {"lone escaped surrogate", R"({"a":"\ud800"})", false, {}},
      {"control character", "{\"a\":\"\x01\"}", false, {}},
      {"every short escape",
       R"({"a":"\b\f\n\r\t\/\\\"","B":"\u00C9"})",
       true,
       {{"a", "\b\f\n\r\t/\\\""}, {"B", "\xc3\x89"}}},
      {"a byte-order mark first", "\xef\xbb\xbf{\"a\":\"b\"}", true, {{"a", "b"}}},
      {"a byte-order mark later", "{\"a\":\"b\"}\xef\xbb\xbf", false, {}},
      {"text after a zero byte", "{\"a\":\"b\"}\0x"sv, false, {}},
      {"a zero byte in a string", "{\"a\":\"\0\"}"sv, false, {}},
      {"an unknown escape", R"({"a":"\x41"})", false, {}},
      {"a short \\u escape", R"({"a":"\u12"})", false, {}},
      {"a high surrogate before a non-surrogate", R"({"a":"\ud800\u0041"})", false, {}},
      {"a lone low surrogate", R"({"a":"\udc00"})", false, {}},
      {"beyond U+10FFFF", "{\"a\":\"\xf4\x90\x80\x80\"}", false, {}},
      {"a cut UTF-8 sequence", "{\"a\":\"\xe4\xbd\"}", false, {}},
      {"a misspelt null", R"({"a":nul})", false, {}},
      {"null glued to text", R"({"a":nullx})", false, {}},
      {"a name without a value", R"({"a"})", false, {}},
      {"an unterminated string", R"({"a":"b)", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with a member that no case expects. An accepted text must replace it, even "{}",
    // which has to leave the message empty, and a refused text must leave it alone.
    message out{{"stale", "value"}};
    EXPECT_EQ(decodeMessage(c.text, out), c.valid);
    if (c.valid) EXPECT_EQ(out, c.expected);
    else EXPECT_EQ(out, (message{{"stale", "value"}}));  // untouched on refusal
  }
}

// The answer has to agree with what decodeMessage would give: the entire text must be a valid
// message, escapes are resolved before comparing, and the last of several equal names decides. A
// match found early is therefore not yet the answer.
TEST(platformJson, judgesOneMemberWithoutDecoding) {
  struct fieldCase {
    std::string_view text;
    bool isAudio;
  } cases[] = {
      {R"({"op":"audio","value":"AAAA"})", true},
      {R"({"op":"aud\u0069o"})", true},  // the decoded name and value count
      {R"({"\u006fp":"audio"})", true},
      {R"({"op":"audio","op":"text"})", false},  // the last of two equal names wins
      {R"({"op":"text","op":"audio"})", true},
      {R"({"op":"Audio"})", false},
      {R"({"op":"audio "})", false},
      {R"({"op":null})", false},
      {R"({"op":"audio","value":5})", false},  // not a message at all
      {R"({"op":"audio"} x)", false},
      {R"({"value":"audio"})", false},
      {"null", false},
  };
  for (const auto& c : cases) EXPECT_EQ(messageFieldIs(c.text, "op", "audio"), c.isAudio) << c.text;
  // A null member counts as an empty string, as it does when decoding, but a member that is absent
  // does not match even the empty string.
  EXPECT_TRUE(messageFieldIs(R"({"op":null})", "op", ""));
  EXPECT_FALSE(messageFieldIs("{}", "op", ""));
}

// `count` members, each named apart ("m0", "m1", ...) or all named alike.
std::string manyMembers(std::size_t count, bool distinct) {
  std::string text = "{";
  // Two members give {"m0":"","m1":""} when distinct and {"m":"","m":""} when not.
  for (std::size_t i = 0; i < count; ++i)
    text += (i ? "," : "") + std::string("\"m") + (distinct ? std::to_string(i) : "") + "\":\"\"";
  return text + "}";
}

TEST(platformJson, refusesMoreMembersThanAMessageMayHave) {
  message out;
  ASSERT_TRUE(decodeMessage(manyMembers(maxMessageMembers, true), out));
  EXPECT_EQ(out.size(), maxMessageMembers);
  EXPECT_FALSE(decodeMessage(manyMembers(maxMessageMembers + 1, true), out));
  // Members named alike would end up as a single entry, so the limit has to apply to the members
  // read and not to the size of the result.
  EXPECT_FALSE(decodeMessage(manyMembers(maxMessageMembers + 1, false), out)) << "a repeated name counts each time";
  EXPECT_EQ(out.size(), maxMessageMembers);  // untouched on refusal
  // Dropping the opening brace of the generated text joins it to the op member, which makes one
  // more than the limit. The match comes first, so a false answer shows that the members after it
  // are still counted.
  const std::string audio = R"({"op":"audio",)" + manyMembers(maxMessageMembers, true).substr(1);
  EXPECT_FALSE(messageFieldIs(audio, "op", "audio"));
  // One generated member fewer, and with op the total is exactly the limit.
  EXPECT_TRUE(messageFieldIs(R"({"op":"audio",)" + manyMembers(maxMessageMembers - 1, true).substr(1), "op", "audio"));
}

TEST(platformJson, encodesAndRoundTrips) {
  using namespace std::string_literals;
  std::string out;
  ASSERT_TRUE(encodeMessage({}, out));
  EXPECT_EQ(out, "{}");
  // Encoding into the same string must replace the "{}" from before. The members come out ordered
  // by name, although b is given first.
  ASSERT_TRUE(encodeMessage({{"b", "2"}, {"a", "q\"\\\n"}}, out));
  EXPECT_EQ(out, R"({"a":"q\"\\\n","b":"2"})");

  // The decoder refuses raw control characters, so the tab, the 0x01 and the zero byte survive the
  // round trip only if the encoder escapes them. An empty name with an empty value is legal too.
  const message tricky{{"text", "\xe4\xbd\xa0 \xf0\x9f\x98\x80\t\x01"s}, {"nul", "a\0b"s}, {"", ""}};
  ASSERT_TRUE(encodeMessage(tricky, out));
  message back;
  ASSERT_TRUE(decodeMessage(out, back));
  EXPECT_EQ(back, tricky);
}

TEST(platformJson, refusesToEncodeInvalidUtf8) {
  for (const message& m :
       {message{{"a", "\xff"}}, message{{"\xc3", "a"}}, message{{"a", "ok"}, {"b", "\xed\xa0\x80"}}}) {
    // The marker shows that a refusal writes nothing, even in the third message, where the valid
    // member a comes before the faulty b.
    std::string out = "unchanged";
    EXPECT_FALSE(encodeMessage(m, out));
    EXPECT_EQ(out, "unchanged");
  }
}

}  // namespace
