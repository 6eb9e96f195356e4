/*
 * Builds and opens sealed frames and reads their bodies off a connection. Sealing encrypts under a
 * given or fresh nonce and lays out length, nonce, ciphertext and tag in one buffer. On the
 * receiving side the length is decoded first, `readBody` collects that many bytes, and
 * `openBodyInPlace` turns them into plaintext. Both sides build the associated data with the same
 * function, so a differing challenge or direction makes opening fail. No state is kept between
 * calls.
 */
#include "protocol/frame.h"

#include <algorithm>
#include <limits>

#include "platform/random.h"

namespace protocol {

namespace {

// The first piece of a body is read into at most this much room; each later piece doubles it.
constexpr std::size_t firstBodyPiece = 64 * 1024;

}  // namespace

std::array<std::uint8_t, challengeSize + 1> associatedData(const challengeBytes& challenge, frameDirection direction) {
  std::array<std::uint8_t, challengeSize + 1> data;
  std::copy(challenge.begin(), challenge.end(), data.begin());
  data[challengeSize] = static_cast<std::uint8_t>(direction);
  return data;
}

std::uint32_t decodeLength(const std::uint8_t (&field)[lengthFieldSize]) {
  // Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more would
  // reach the sign bit.
  return std::uint32_t(field[0]) << 24 | std::uint32_t(field[1]) << 16 | std::uint32_t(field[2]) << 8 |
         std::uint32_t(field[3]);
}

void encodeLength(std::uint32_t length, std::uint8_t* field) {
  field[0] = std::uint8_t(length >> 24);
  field[1] = std::uint8_t(length >> 16);
  field[2] = std::uint8_t(length >> 8);
  field[3] = std::uint8_t(length);
}

std::optional<std::vector<std::uint8_t>> sealFrame(const platform::aesGcm& cipher, std::span<const std::uint8_t> nonce,
                                                   const challengeBytes& challenge, frameDirection direction,
                                                   std::string_view plaintext) {
  if (nonce.size() != platform::aesGcm::nonceSize) return std::nullopt;
  if (plaintext.size() > std::numeric_limits<std::uint32_t>::max() - minFrameLength) return std::nullopt;
  auto aad = associatedData(challenge, direction);
  std::vector<std::uint8_t> sealed =
      cipher.seal(nonce, {reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()}, aad);
  // A result of any other size counts as a failed seal, so no malformed frame is built.
  if (sealed.size() != plaintext.size() + platform::aesGcm::tagSize) return std::nullopt;
  std::vector<std::uint8_t> frame(lengthFieldSize + nonce.size() + sealed.size());
  // The field counts the body without itself: 100 bytes of plaintext make a body of 12 + 100 + 16
  // = 128, so the field is 00 00 00 80 and the frame 132 bytes.
  encodeLength(std::uint32_t(frame.size() - lengthFieldSize), frame.data());
  auto at = std::copy(nonce.begin(), nonce.end(), frame.begin() + lengthFieldSize);
  std::copy(sealed.begin(), sealed.end(), at);
  return frame;
}

std::optional<std::vector<std::uint8_t>> sealFrame(const platform::aesGcm& cipher, const challengeBytes& challenge,
                                                   frameDirection direction, std::string_view plaintext) {
  // GCM loses its protection when a nonce repeats under one key, so each call draws a new one.
  return sealFrame(cipher, platform::randomBytes(platform::aesGcm::nonceSize), challenge, direction, plaintext);
}

std::optional<std::vector<std::uint8_t>> openBody(const platform::aesGcm& cipher, const challengeBytes& challenge,
                                                  frameDirection direction, std::span<const std::uint8_t> body) {
  if (body.size() < minFrameLength) return std::nullopt;
  auto aad = associatedData(challenge, direction);
  return cipher.open(body.first(platform::aesGcm::nonceSize), body.subspan(platform::aesGcm::nonceSize), aad);
}

bool openBodyInPlace(const platform::aesGcm& cipher, const challengeBytes& challenge, frameDirection direction,
                     std::vector<std::uint8_t>& body) {
  if (body.size() < minFrameLength) return false;
  auto aad = associatedData(challenge, direction);
  const std::span<std::uint8_t> sealed = std::span(body).subspan(platform::aesGcm::nonceSize);
  const std::optional<std::size_t> length =
      cipher.openInPlace(std::span(body).first(platform::aesGcm::nonceSize), sealed, aad);
  if (!length) return false;
  // The nonce goes first, then the tag is cut off: a 128-byte body shrinks to 116, then to 100.
  // Resizing first would cut into the plaintext.
  body.erase(body.begin(), body.begin() + platform::aesGcm::nonceSize);
  body.resize(*length);
  return true;
}

std::optional<std::vector<std::uint8_t>> readBody(platform::tcpStream& connection, std::uint32_t length) {
  // Halving the length until it fits the first piece makes every later step double the one
  // before and the last land exactly on `length`.
  std::size_t room = length;
  while (room > firstBodyPiece) room = (room + 1) / 2;
  std::vector<std::uint8_t> body;
  while (body.size() < length) {
    const std::size_t arrived = body.size();
    // A length of 200000 is read up to 50000, 100000 and 200000. For 131073 the steps are 32769
    // and 65538, and the minimum then trims 131076 to 131073.
    const std::size_t next = std::min<std::size_t>(length, arrived == 0 ? room : 2 * arrived);
    body.reserve(next);
    body.resize(next);
    if (!connection.readExact(body.data() + arrived, next - arrived)) return std::nullopt;
  }
  return body;
}

}  // namespace protocol
