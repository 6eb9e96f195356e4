#pragma once
// What the phone and the receiver must agree on, and the receiver's limits that more than one
// part relies on: the phone's tool, the channel, request handling, the model manager and the
// engine. Each is written here once; where two must fit together, it is checked here.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/aes_gcm.h"

namespace protocol {

// The TCP port the receiver listens on and the phone connects to.
inline constexpr std::uint16_t receiverPort = 39681;

// The channel: a raw challenge of random bytes, then frames of a 4-byte big-endian length and
// a body of nonce, ciphertext and tag.
inline constexpr std::size_t challengeSize = 32;
inline constexpr std::size_t lengthFieldSize = 4;
// An empty plaintext.
inline constexpr std::uint32_t minFrameLength = platform::aesGcm::nonceSize + platform::aesGcm::tagSize;
inline constexpr std::uint32_t maxFrameLength = 6'000'000;        // the largest request body accepted
inline constexpr std::uint32_t maxNonAudioFrameLength = 131'072;  // for every op but "audio"

namespace receiverLimits {

// Bytes of a pairing key.
inline constexpr std::size_t keyLength = 32;
static_assert(keyLength == platform::aesGcm::keySize, "a pairing key is the cipher's key");

// Covers a connection's challenge, request, handling of every op but "audio", and reply; the
// phone waits longer, so it hears the receiver's own close.
inline constexpr std::chrono::seconds requestDeadline{10};
inline constexpr std::chrono::seconds phoneRequestDeadline{15};
static_assert(requestDeadline < phoneRequestDeadline);

// UTF-8 bytes of one "text" value.
inline constexpr std::size_t maxTextBytes = 16'000;

// Bytes of the engine's prompt (a request's "vocabulary"); the request stream's length byte
// could say up to 255.
inline constexpr std::size_t promptBytes = 200;

// A recording: 16-bit mono samples at 16 kHz, at most this long.
inline constexpr std::size_t sampleRate = 16'000;
inline constexpr std::size_t audioSeconds = 120;
inline constexpr std::size_t audioSamples = audioSeconds * sampleRate;
inline constexpr std::size_t audioBytes = audioSamples * 2;

// UTF-8 bytes of a transcript the receiver sends back; the microphone's transcript is typed as
// a "text" request's value would be.
inline constexpr std::size_t transcriptBytes = 16'000;
static_assert(transcriptBytes <= maxTextBytes);

// An "audio" request's deadlines, each inside the next: the engine run is ended before the
// connection gives up on it, and the connection before the phone does, so the phone always
// hears the receiver's own refusal.
inline constexpr std::chrono::seconds transcriptionDeadline{215};
inline constexpr std::chrono::seconds connectionAudioDeadline{230};
inline constexpr std::chrono::seconds phoneAudioDeadline{240};
static_assert(transcriptionDeadline < connectionAudioDeadline);
static_assert(connectionAudioDeadline < phoneAudioDeadline);

}  // namespace receiverLimits

namespace frameFit {

// The most a JSON string member costs for `bytes` of value: every byte escaped as \u00XX, the
// quotes, a name of up to 16 characters and the separators.
constexpr std::size_t memberBytes(std::size_t bytes) { return bytes * 6 + 2 + 18 + 2; }
constexpr std::size_t objectBytes(std::size_t members) { return 2 + members * memberBytes(16); }
constexpr std::size_t framed(std::size_t plaintext) { return plaintext + minFrameLength; }

// The longest transcript, and the longest "text" value, each in a frame no larger than any
// request other than "audio" may be.
static_assert(framed(objectBytes(1) + memberBytes(receiverLimits::transcriptBytes)) <= maxNonAudioFrameLength);
static_assert(framed(objectBytes(4) + memberBytes(receiverLimits::maxTextBytes)) <= maxNonAudioFrameLength);
// The longest recording in base64 beside the other members of an "audio" request (a vocabulary
// of a whole prompt among them, all escaped), in a frame the receiver accepts.
static_assert(framed((receiverLimits::audioBytes + 2) / 3 * 4 + objectBytes(6) +
                     memberBytes(receiverLimits::promptBytes)) <= maxFrameLength);

}  // namespace frameFit

}  // namespace protocol
