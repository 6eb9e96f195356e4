/*
 * Makes speech by running espeak-ng as a separate program and reworking the WAV data it writes to
 * standard output. speak drives the whole path: parsed bytes become samples, are brought to the
 * recording rate, get a noise floor and become bytes again. It assigns pcm only at the end, so a
 * failed call leaves the caller's buffer as it was.
 */
#include "tools/phone/speech.h"

#include "tools/phone/audio.h"
#include "tools/phone/program.h"
#include "tools/phone/resample.h"

namespace {

constexpr const char* synthesizer = "espeak-ng";

// Low byte first: 0x34 0x12 becomes 0x1234, and 0xFF 0xFF becomes -1. An odd last byte is dropped.
std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& pcm) {
  std::vector<std::int16_t> samples(pcm.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = std::int16_t(std::uint16_t(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
  return samples;
}

std::vector<std::uint8_t> bytesOf(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> pcm;
  pcm.reserve(samples.size() * 2);
  for (std::int16_t s : samples) {
    pcm.push_back(std::uint8_t(std::uint16_t(s) & 0xFF));
    pcm.push_back(std::uint8_t(std::uint16_t(s) >> 8));
  }
  return pcm;
}

// A microphone's faint noise floor over espeak-ng's exact silence: a stretch of digital zeros is
// what only the engine's own padding holds. Triangular noise of 35 steps' standard deviation, the
// same for the same length.
void addNoiseFloor(std::vector<std::int16_t>& samples) {
  std::uint32_t state = std::uint32_t(samples.size()) * 2654435761u + 1u;
  auto next = [&state] {
    // Unsigned arithmetic wraps by design; the top byte is used because the low bits of such a
    // generator repeat quickly.
    state = state * 1664525u + 1013904223u;
    return int(state >> 24);  // 0 to 255
  };
  for (std::int16_t& s : samples) {
    // Two draws sum to 0 to 510, so the added noise lies between -85 and 85.
    const int noisy = s + (next() + next() - 255) / 3;
    // Without the clamp a loud sample would wrap: 32767 + 85 would turn negative.
    s = std::int16_t(noisy < -32768 ? -32768 : noisy > 32767 ? 32767 : noisy);
  }
}

}  // namespace

std::string speechVoice(const std::string& speechLang) { return speechLang == "zh" ? "cmn" : "en"; }

platform::error speak(const std::string& text, const std::string& voice, std::vector<std::uint8_t>& pcm) {
  // The "--" ends the options, so a text that begins with a dash is spoken.
  programResult spoken = runProgram({synthesizer, "-v", voice, "--stdout", "--", text});
  if (spoken.outcome == programOutcome::missing)
    return platform::error::of("espeak-ng is not installed (apt-get install espeak-ng); say needs it to make speech");
  if (spoken.outcome != programOutcome::succeeded)
    return platform::error::of("espeak-ng could not speak with the voice " + voice);
  std::vector<std::uint8_t> synthesized;
  std::uint32_t rate = 0;
  if (platform::error e = parseMonoWav(spoken.output, synthesized, rate))
    return platform::error::of("espeak-ng's speech: " + e.text);
  if (rate == 0) return platform::error::of("espeak-ng's speech has no sampling rate");
  std::vector<std::int16_t> samples = samplesOf(synthesized);
  if (rate != recordingRate) samples = resample(samples, rate, recordingRate);
  // Added after resampling, so that every final sample gets its own draw.
  addNoiseFloor(samples);
  pcm = bytesOf(samples);
  return platform::error::ok();
}
