#pragma once
// The sealed frames of the request channel, shared by the receiver and the phone's side.
//
// On a connection the receiver first sends a raw challenge of `challengeSize` random bytes.
// Each frame then is a 4-byte big-endian length followed by that many bytes of body: a 12-byte
// nonce, the ciphertext and the 16-byte GCM tag. The associated data of a frame is the
// connection's challenge followed by its direction byte, so a frame opens only on the
// connection it was sealed for and only in its own direction.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/aes_gcm.h"
#include "platform/tcp.h"
#include "protocol/limits.h"

namespace protocol {

enum class frameDirection : std::uint8_t { request = 0x00, reply = 0x01 };

using challengeBytes = std::array<std::uint8_t, challengeSize>;

std::array<std::uint8_t, challengeSize + 1> associatedData(const challengeBytes& challenge, frameDirection direction);

std::uint32_t decodeLength(const std::uint8_t (&field)[lengthFieldSize]);
void encodeLength(std::uint32_t length, std::uint8_t* field);

// A whole frame (length field and body) for `plaintext` under `nonce`. Nothing when the body
// would not fit the length field or the nonce is not 12 bytes.
std::optional<std::vector<std::uint8_t>> sealFrame(const platform::aesGcm& cipher, std::span<const std::uint8_t> nonce,
                                                   const challengeBytes& challenge, frameDirection direction,
                                                   std::string_view plaintext);
// The same with a fresh random nonce.
std::optional<std::vector<std::uint8_t>> sealFrame(const platform::aesGcm& cipher, const challengeBytes& challenge,
                                                   frameDirection direction, std::string_view plaintext);

// The plaintext of a frame body (nonce, ciphertext, tag); nothing when it holds no ciphertext
// (no request is empty, so a body of `minFrameLength` is refused before any decryption) or fails
// authentication.
std::optional<std::vector<std::uint8_t>> openBody(const platform::aesGcm& cipher, const challengeBytes& challenge,
                                                  frameDirection direction, std::span<const std::uint8_t> body);
// The same in the body's own bytes: on success `body` holds just the plaintext. The tag is
// checked first, so a body that fails authentication never turns into plaintext.
bool openBodyInPlace(const platform::aesGcm& cipher, const challengeBytes& challenge, frameDirection direction,
                     std::vector<std::uint8_t>& body);

// Reads a frame body of `length` bytes. The buffer grows as the bytes arrive, never beyond twice
// what has arrived (and never beyond `length`), so a length field alone costs next to nothing.
// Nothing on a read error or a short stream.
std::optional<std::vector<std::uint8_t>> readBody(platform::tcpStream& connection, std::uint32_t length);

}  // namespace protocol
