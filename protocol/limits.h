#pragma once
// The receiver's limits that more than one part must agree on: the phone's tool, the channel,
// request handling, the model manager and the engine. Each is written here once.
#include <chrono>
#include <cstddef>

namespace protocol {

namespace receiverLimits {

// Bytes of a pairing key.
inline constexpr std::size_t keyLength = 32;

// Bytes of the engine's prompt (a request's "vocabulary"); the request stream's length byte
// could say up to 255.
inline constexpr std::size_t promptBytes = 200;

// A recording: 16-bit mono samples at 16 kHz, at most this long.
inline constexpr std::size_t sampleRate = 16'000;
inline constexpr std::size_t audioSeconds = 120;
inline constexpr std::size_t audioSamples = audioSeconds * sampleRate;
inline constexpr std::size_t audioBytes = audioSamples * 2;

// UTF-8 bytes of a transcript the receiver sends back.
inline constexpr std::size_t transcriptBytes = 16'000;

// An "audio" request's deadlines, each inside the next: the engine run is ended before the
// connection gives up on it, and the connection before the phone does, so the phone always
// hears the receiver's own refusal.
inline constexpr std::chrono::seconds transcriptionDeadline{215};
inline constexpr std::chrono::seconds connectionAudioDeadline{230};
inline constexpr std::chrono::seconds phoneAudioDeadline{240};
static_assert(transcriptionDeadline < connectionAudioDeadline);
static_assert(connectionAudioDeadline < phoneAudioDeadline);

}  // namespace receiverLimits

}  // namespace protocol
