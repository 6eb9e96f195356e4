// What a hostile peer can make the receiver, or a hostile receiver the phone, allocate: the
// channel's reading, opening and decoding, the phone's reply, and the shortcut grammar, measured
// with the counting allocator and refused with its allocation limit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <optional>

#include "allocation_meter.h"
#include "protocol/json.h"
#include "protocol/channel.h"
#include "protocol/frame.h"
#include "receiver/keys.h"
#include "tools/phone/exchange.h"

using protocol::challengeBytes;
using protocol::maxFrameLength;
using protocol::message;

namespace {

using namespace std::chrono_literals;

const protocol::keyBytes key(32, 0x11);
constexpr std::size_t smallCost = 256 * 1024;

// One side of a connection in memory: whatever is written is kept, and reads are served from
// the bytes that `script` makes once it sees the first 32 bytes written (the receiver's
// challenge; empty when the other side speaks first). `scripted` runs once those bytes exist,
// so that a measurement leaves out the peer's own work.
class scriptedStream final : public platform::tcpStream {
public:
  using scriptFunction = std::function<std::vector<std::uint8_t>(const challengeBytes&)>;
  explicit scriptedStream(scriptFunction script) : script(std::move(script)) {}

  bool readExact(void* out, std::size_t size) override {
    if (!started) {
      challengeBytes challenge{};
      if (written.size() >= protocol::challengeSize)
        std::memcpy(challenge.data(), written.data(), protocol::challengeSize);
      incoming = script(challenge);
      written.clear();
      started = true;
      if (scripted) scripted();
    }
    if (incoming.size() - at < size) return false;
    std::memcpy(out, incoming.data() + at, size);
    at += size;
    return true;
  }
  bool writeAll(const void* data, std::size_t size) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    written.insert(written.end(), bytes, bytes + size);
    return true;
  }
  void setDeadline(std::chrono::steady_clock::time_point) override {}
  void close() override { closed = true; }
  platform::ipv4Address remoteAddress() const override { return {{127, 0, 0, 1}, 40000}; }

  std::function<void()> scripted;
  std::vector<std::uint8_t> written;  // after the script started: the reply, for the receiver
  bool closed = false;

private:
  scriptFunction script;
  std::vector<std::uint8_t> incoming;
  std::size_t at = 0;
  bool started = false;
};

std::vector<std::uint8_t> lengthField(std::uint32_t length) {
  std::vector<std::uint8_t> field(protocol::lengthFieldSize);
  protocol::encodeLength(length, field.data());
  return field;
}

std::vector<std::uint8_t> sealedRequest(const protocol::keyBytes& under, const challengeBytes& challenge,
                                        const std::string& text) {
  return *protocol::sealFrame(*platform::aesGcm::create(under), challenge, protocol::frameDirection::request, text);
}

// A request text whose sealed frame body is exactly `bodyLength` bytes: `head`, filler, `tail`.
std::string ofBodyLength(const std::string& head, char filler, const std::string& tail, std::size_t bodyLength) {
  return head + std::string(bodyLength - protocol::minFrameLength - head.size() - tail.size(), filler) + tail;
}

struct served {
  std::size_t peak = 0;
  int handled = 0;
  bool replied = false;
};

// One `exchange` with a peer that sends `frame`, measured from the moment the frame exists;
// with `limit`, no single allocation of the receiver's may exceed it.
served exchangeWith(const scriptedStream::scriptFunction& frame,
                    const std::function<message(const message&)>& handler = {}, std::size_t limit = 0) {
  scriptedStream peer(frame);
  served result;
  allocationMeter meter;
  std::optional<allocationLimit> limited;
  peer.scripted = [&] {
    meter.restart();
    if (limit != 0) limited.emplace(limit);
  };
  protocol::exchange(peer, key, [&](const message& request) {
    ++result.handled;
    return handler ? handler(request) : message{{"ok", "1"}};
  });
  result.peak = meter.peak();
  limited.reset();
  result.replied = !peer.written.empty();
  EXPECT_TRUE(peer.closed);
  return result;
}

TEST(boundedMemory, aLengthFieldAloneCostsNextToNothing) {
  served r = exchangeWith([](const challengeBytes&) { return lengthField(maxFrameLength); });
  EXPECT_LT(r.peak, smallCost) << "announcing 6,000,000 bytes must not allocate them";
  EXPECT_EQ(r.handled, 0);
}

TEST(boundedMemory, aFrameThatFailsAuthenticationIsNeverDecrypted) {
  const std::string text = ofBodyLength(R"({"op":"audio","value":")", 'A', R"("})", maxFrameLength);
  const protocol::keyBytes otherKey(32, 0x22);
  served r = exchangeWith([&](const challengeBytes& c) { return sealedRequest(otherKey, c, text); });
  EXPECT_EQ(r.handled, 0);
  EXPECT_FALSE(r.replied);
  // The body as it grew, and no plaintext beside it.
  EXPECT_LT(r.peak, maxFrameLength * 16 / 10);
}

TEST(boundedMemory, aRequestDecodesWithinTwiceItsFrame) {
  struct frameCase {
    const char* name;
    std::string text;
    bool handled;
  } cases[] = {
      {"a long value", ofBodyLength(R"({"op":"audio","value":")", 'A', R"("})", maxFrameLength), true},
      {"trailing spaces", ofBodyLength(R"({"op":"audio","value":"AAAA"})", ' ', "", maxFrameLength), true},
      {"an unterminated value", ofBodyLength(R"({"op":"audio","value":")", 'A', "", maxFrameLength), false},
      {"escapes", ofBodyLength(R"({"op":"audio","value":")", 'A', R"(\u00e9\n"})", maxFrameLength), true},
  };
  for (const frameCase& c : cases) {
    SCOPED_TRACE(c.name);
    served r = exchangeWith([&](const challengeBytes& challenge) { return sealedRequest(key, challenge, c.text); });
    EXPECT_EQ(r.handled, c.handled ? 1 : 0);
    EXPECT_EQ(r.replied, c.handled);
    EXPECT_LT(r.peak, maxFrameLength * 21 / 10);
  }
}

// The shape that costs most per byte of text: many short members, each a map node of its own.
TEST(boundedMemory, aMessageOfShortMembersCostsItsTextAndABoundedNumberOfNodes) {
  auto members = [](std::size_t count) {
    std::string text = R"({"op":"audio")";
    for (std::size_t i = 1; i < count; ++i) text += ",\"" + std::to_string(i) + "\":\"\"";
    return text + "}";
  };
  const std::string most = members(protocol::maxMessageMembers);
  const std::string many = members(600'000);  // some 6 MB
  message out;
  allocationMeter meter;
  ASSERT_TRUE(protocol::decodeMessage(most, out));
  EXPECT_LE(meter.peak(), most.size() + protocol::maxMessageMembers * protocol::memberOverhead);
  out.clear();
  meter.restart();
  EXPECT_FALSE(protocol::messageFieldIs(many, "op", "audio"));
  EXPECT_FALSE(protocol::decodeMessage(many, out));
  EXPECT_LE(meter.peak(), protocol::maxMessageMembers * protocol::memberOverhead)
      << "members were built past the limit";
}

TEST(boundedMemory, anOverLongRequestOtherThanAudioIsRefusedBeforeItsBodyIsDecoded) {
  const std::size_t length = 4 * protocol::maxNonAudioFrameLength;
  const std::string text = ofBodyLength(R"({"op":"audio","op":"text","value":")", 'a', R"("})", length);
  served r = exchangeWith([&](const challengeBytes& c) { return sealedRequest(key, c, text); });
  EXPECT_EQ(r.handled, 0);
  EXPECT_FALSE(r.replied);
  EXPECT_LT(r.peak, length * 16 / 10) << "the value was decoded before the request was refused";
}

TEST(boundedMemory, noMemoryForARequestClosesOnlyItsConnection) {
  const std::string large = ofBodyLength(R"({"op":"audio","value":")", 'A', R"("})", 2'000'000);
  const std::string small = R"({"op":"status"})";
  const std::size_t limit = 1'000'000;
  served r;
  EXPECT_NO_THROW(r = exchangeWith([&](const challengeBytes& c) { return sealedRequest(key, c, large); }, {}, limit));
  EXPECT_EQ(r.handled, 0);
  EXPECT_FALSE(r.replied);
  EXPECT_NO_THROW(r = exchangeWith([&](const challengeBytes& c) { return sealedRequest(key, c, small); },
                                   [](const message&) -> message { throw std::bad_alloc(); }, limit));
  EXPECT_EQ(r.handled, 1);
  EXPECT_FALSE(r.replied);
  r = exchangeWith([&](const challengeBytes& c) { return sealedRequest(key, c, small); });
  EXPECT_TRUE(r.replied);
}

TEST(boundedMemory, aReplyLengthFieldAloneCostsThePhoneNextToNothing) {
  const challengeBytes challenge{};
  scriptedStream receiver([&](const challengeBytes&) {
    std::vector<std::uint8_t> bytes(challenge.begin(), challenge.end());
    const auto field = lengthField(64u << 20);
    bytes.insert(bytes.end(), field.begin(), field.end());
    return bytes;
  });
  allocationMeter meter;
  receiver.scripted = [&] { meter.restart(); };
  phoneResult result = phoneExchange(receiver, key, R"({"op":"status"})", 1s);
  EXPECT_EQ(result.outcome, phoneOutcome::closedWithoutReply);
  EXPECT_LT(meter.peak(), smallCost) << "the phone allocated the announced reply before it arrived";
}

TEST(boundedMemory, keysRefusesTooManyPartsWithoutSplittingTheValue) {
  const std::string pluses(131'000, '+');
  allocationMeter meter;
  EXPECT_TRUE(receiving::keys(pluses).empty());
  EXPECT_LT(meter.peak(), pluses.size()) << "the value was split into its parts";
  EXPECT_EQ(receiving::keys("CTRL+CTRL+CTRL+CTRL+C").size(), 5u);
  EXPECT_TRUE(receiving::keys("CTRL+CTRL+CTRL+CTRL+CTRL+C").empty());
}

}  // namespace
