/*
 * Seals text into frames of a length field, a nonce and the ciphertext with its tag, and opens
 * them again. Both ways build the same associated data from challenge and direction, so a frame
 * does not open under another challenge or in the other direction. `openBody` takes the frame
 * without its length field.
 */
#include "receiver/frame.h"

#include <algorithm>
#include <limits>

#include "platform/random.h"

std::array<std::uint8_t, challengeSize + 1> associatedData(const challengeBytes& challenge,
                                                           frameDirection direction) {
  std::array<std::uint8_t, challengeSize + 1> data;
  std::copy(challenge.begin(), challenge.end(), data.begin());
  data[challengeSize] = static_cast<std::uint8_t>(direction);
  return data;
}

// Big-endian: the bytes 0, 0, 1, 2 give 258. Each byte is widened first, so the shift by 24 stays
// unsigned.
std::uint32_t decodeLength(const std::uint8_t (&field)[lengthFieldSize]) {
  return std::uint32_t(field[0]) << 24 | std::uint32_t(field[1]) << 16 | std::uint32_t(field[2]) << 8 |
         std::uint32_t(field[3]);
}

void encodeLength(std::uint32_t length, std::uint8_t* field) {
  field[0] = std::uint8_t(length >> 24);
  field[1] = std::uint8_t(length >> 16);
  field[2] = std::uint8_t(length >> 8);
  field[3] = std::uint8_t(length);
}

std::optional<std::vector<std::uint8_t>> sealFrame(const aesGcm& cipher, std::span<const std::uint8_t> nonce,
                                                   const challengeBytes& challenge, frameDirection direction,
                                                   std::string_view plaintext) {
  if (nonce.size() != aesGcm::nonceSize) return std::nullopt;
  // Keeps the length field from wrapping; subtracting from the maximum avoids an overflow in the
  // check itself.
  if (plaintext.size() > std::numeric_limits<std::uint32_t>::max() - minFrameLength) return std::nullopt;
  auto aad = associatedData(challenge, direction);
  std::vector<std::uint8_t> sealed =
      cipher.seal(nonce, {reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()}, aad);
  if (sealed.size() != plaintext.size() + aesGcm::tagSize) return std::nullopt;
  std::vector<std::uint8_t> frame(lengthFieldSize + nonce.size() + sealed.size());
  // The length does not count its own field: with a 12-byte nonce and a 16-byte tag, 5 bytes of
  // text give 33.
  encodeLength(std::uint32_t(frame.size() - lengthFieldSize), frame.data());
  auto at = std::copy(nonce.begin(), nonce.end(), frame.begin() + lengthFieldSize);
  std::copy(sealed.begin(), sealed.end(), at);
  return frame;
}

std::optional<std::vector<std::uint8_t>> sealFrame(const aesGcm& cipher, const challengeBytes& challenge,
                                                   frameDirection direction, std::string_view plaintext) {
  // Each frame draws a new nonce, since AES-GCM breaks down when one repeats under the same key.
  return sealFrame(cipher, randomBytes(aesGcm::nonceSize), challenge, direction, plaintext);
}

std::optional<std::vector<std::uint8_t>> openBody(const aesGcm& cipher, const challengeBytes& challenge,
                                                  frameDirection direction, std::span<const std::uint8_t> body) {
  // Must come first: `first` and `subspan` are undefined on a span that is too short.
  if (body.size() < minFrameLength) return std::nullopt;
  auto aad = associatedData(challenge, direction);
  return cipher.open(body.first(aesGcm::nonceSize), body.subspan(aesGcm::nonceSize), aad);
}
