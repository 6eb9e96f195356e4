// The request frame as a network peer sends it after the receiver's challenge: length field,
// nonce, ciphertext and tag, through the channel's own `exchange`. The key is fixed, so the
// harness can also send well-sealed frames and check that exactly those reach the handler.
//
// Input: one mode byte, two bytes P, then the rest R.
//   mode % 4 == 0: R is sent as it is (a peer without the key; nothing may reach the handler)
//   mode % 4 == 1: R followed by 8 * P spaces is sealed for this connection and sent
//   mode % 4 == 2: the same, then the byte at P (modulo the frame's length) is flipped
//   mode % 4 == 3: the same frame, with the length field replaced by R's first four bytes
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json.h"
#include "protocol/channel.h"
#include "protocol/frame.h"
#include "tests/fuzz/fuzz_check.h"

using protocol::challengeBytes;
using protocol::lengthFieldSize;
using protocol::message;

namespace {

const protocol::keyBytes fixedKey(32, 0x42);

// The peer's side of one connection: records the challenge and the reply, and serves the bytes
// that `frameFor` makes once the challenge is known.
class peerStream final : public platform::tcpStream {
public:
  std::function<std::vector<std::uint8_t>(const challengeBytes&)> frameFor;
  challengeBytes challenge{};
  std::vector<std::uint8_t> replyBytes;

  bool readExact(void* out, std::size_t size) override {
    if (!built) {
      incoming = frameFor(challenge);
      built = true;
    }
    if (incoming.size() - at < size) {
      at = incoming.size();
      return false;
    }
    std::memcpy(out, incoming.data() + at, size);
    at += size;
    return true;
  }
  bool writeAll(const void* data, std::size_t size) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (!challenged) {
      FUZZ_CHECK(size == protocol::challengeSize);
      std::memcpy(challenge.data(), bytes, size);
      challenged = true;
    } else {
      replyBytes.insert(replyBytes.end(), bytes, bytes + size);
    }
    return true;
  }
  void setDeadline(std::chrono::steady_clock::time_point) override {}
  void close() override { closed = true; }
  platform::ipv4Address remoteAddress() const override { return {{127, 0, 0, 1}, 40000}; }

  bool closed = false;

private:
  bool challenged = false;
  bool built = false;
  std::vector<std::uint8_t> incoming;
  std::size_t at = 0;
};

std::vector<std::uint8_t> sealedFor(const challengeBytes& challenge, const std::string& plaintext) {
  const std::vector<std::uint8_t> nonce(platform::aesGcm::nonceSize, 0x07);
  return *protocol::sealFrame(*platform::aesGcm::create(fixedKey), nonce, challenge, protocol::frameDirection::request,
                              plaintext);
}

// What the channel must do with a well-sealed plaintext: the request the handler sees, or nothing.
std::optional<message> expectedRequest(const std::string& plaintext) {
  message request;
  if (!protocol::decodeMessage(plaintext, request)) return std::nullopt;
  const std::size_t length = plaintext.size() + protocol::minFrameLength;
  if (length > protocol::maxFrameLength) return std::nullopt;
  if (protocol::field(request, "op") != "audio" && length > protocol::maxNonAudioFrameLength) return std::nullopt;
  return request;
}

void checkReply(const peerStream& peer, const message& handled) {
  FUZZ_CHECK(peer.replyBytes.size() >= lengthFieldSize);
  std::vector<std::uint8_t> body(peer.replyBytes.begin() + lengthFieldSize, peer.replyBytes.end());
  FUZZ_CHECK(protocol::openBodyInPlace(*platform::aesGcm::create(fixedKey), peer.challenge,
                                       protocol::frameDirection::reply, body));
  message reply;
  FUZZ_CHECK(protocol::decodeMessage(std::string(body.begin(), body.end()), reply));
  FUZZ_CHECK(reply == (message{{"op", protocol::field(handled, "op")}}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int mode = data[0] % 4;
  const std::size_t parameter = std::size_t(data[1]) << 8 | data[2];
  const std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::string plaintext = rest + std::string(8 * parameter, ' ');

  peerStream peer;
  peer.frameFor = [&](const challengeBytes& challenge) {
    if (mode == 0) return std::vector<std::uint8_t>(rest.begin(), rest.end());
    std::vector<std::uint8_t> frame = sealedFor(challenge, plaintext);
    if (mode == 2) frame[parameter % frame.size()] ^= 0x01;
    if (mode == 3 && rest.size() >= lengthFieldSize) std::memcpy(frame.data(), rest.data(), lengthFieldSize);
    return frame;
  };
  std::optional<message> handled;
  protocol::exchange(peer, fixedKey, [&](const message& request) {
    FUZZ_CHECK(!handled);
    handled = request;
    return message{{"op", protocol::field(request, "op")}};
  });
  FUZZ_CHECK(peer.closed);

  if (mode == 0) FUZZ_CHECK(!handled);  // nothing opens without the key
  if (mode == 1) FUZZ_CHECK(handled == expectedRequest(plaintext));
  if (mode != 0 && handled) {
    FUZZ_CHECK(handled == expectedRequest(plaintext));  // only an unchanged frame opens
    checkReply(peer, *handled);
  }
  if (!handled) FUZZ_CHECK(peer.replyBytes.empty());
  return 0;
}
