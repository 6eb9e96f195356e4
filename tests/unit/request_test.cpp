#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "platform/base64.h"
#include "protocol/json.h"
#include "protocol/request.h"

using protocol::message;
using protocol::parseRequest;

namespace {

// The frame-size judgment made on the text and the op the decoded request is parsed as must
// agree, or a long frame could pass as "audio" and be handled as another op.
TEST(requestParsing, theTextAndTheDecodedMessageAgreeOnAudio) {
  for (const char* text : {R"({"op":"audio"})", R"({"op":"text","op":"audio"})", R"({"op":"audio","op":"text"})",
                           R"({"op":"\u0061udio"})", R"({"Op":"audio"})", R"({"op":"audio "})", "null"}) {
    message decoded;
    ASSERT_TRUE(protocol::decodeMessage(text, decoded)) << text;
    const bool audio = std::holds_alternative<protocol::recording>(parseRequest(decoded).op);
    EXPECT_EQ(protocol::isAudioText(text), audio) << text;
    EXPECT_EQ(protocol::isAudio(decoded), audio) << text;
  }
}

TEST(requestParsing, aTokenPresentButEmptyIsStillATokenAndALongValueIsMarked) {
  const auto absent = std::get<protocol::textRequest>(parseRequest({{"op", "text"}, {"value", "v"}}).op);
  const auto empty = std::get<protocol::textRequest>(parseRequest({{"op", "text"}, {"token", ""}}).op);
  EXPECT_FALSE(absent.token);
  EXPECT_EQ(absent.value, "v");
  EXPECT_EQ(empty.token, std::string());
  EXPECT_EQ(empty.value, std::string());
  // A value over its bound is marked at the edge; the handler refuses it after the focus checks.
  EXPECT_EQ(
      std::get<protocol::textRequest>(parseRequest({{"op", "text"}, {"value", std::string(16'000, 'a')}}).op).value,
      std::string(16'000, 'a'));
  EXPECT_FALSE(
      std::get<protocol::textRequest>(parseRequest({{"op", "text"}, {"value", std::string(16'001, 'a')}}).op).value);
}

TEST(requestParsing, aRecordingOutsideItsBoundsHasNoSamplesAndTheRestStays) {
  const std::string pcm(3200, '\x01');
  const message good{{"op", "audio"},   {"value", platform::base64Encode(pcm)}, {"speechLang", "zh"},
                     {"lang", "en-US"}, {"vocabulary", std::string(200, 'v')},  {"target", "notepad"}};
  const protocol::request parsed = parseRequest(good);
  const auto& audio = std::get<protocol::recording>(parsed.op);
  EXPECT_EQ(audio.samples, pcm);
  EXPECT_EQ(audio.stated, protocol::speechLanguage::chinese);
  EXPECT_EQ(audio.spoken, protocol::speechLanguage::chinese);
  EXPECT_EQ(audio.vocabulary, std::string(200, 'v'));
  EXPECT_EQ(parsed.lang, "en-US");
  EXPECT_EQ(parsed.target, "notepad");

  message bad = good;
  bad["value"] = platform::base64Encode(pcm.substr(1));  // an odd byte count
  bad["speechLang"] = "ZH";
  bad["vocabulary"] = std::string(201, 'v');
  const auto refused = std::get<protocol::recording>(parseRequest(bad).op);
  EXPECT_FALSE(refused.samples);
  EXPECT_FALSE(refused.stated);
  EXPECT_EQ(refused.spoken, protocol::speechLanguage::english);  // from "lang"
  EXPECT_EQ(refused.vocabulary, "") << "longer than a prompt: no prompt at all";
  EXPECT_FALSE(protocol::checkedSamples(std::string(3202, '\0').substr(3)));
  EXPECT_TRUE(protocol::checkedSamples(std::string(3'840'000, '\0')));
  EXPECT_FALSE(protocol::checkedSamples(std::string(3'840'002, '\0')));
}

}  // namespace
