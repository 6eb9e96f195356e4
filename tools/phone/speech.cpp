/*
 * Has the synthesizer write a WAV recording to its standard output, takes that apart into PCM
 * bytes and a rate, and brings it to the recording rate. Bytes already at that rate pass through
 * unchanged; others become 16-bit samples for the resampler and then bytes again. The caller's
 * `pcm` is assigned only on success.
 */
#include "tools/phone/speech.h"

#include "tools/phone/audio.h"
#include "tools/phone/program.h"
#include "tools/phone/resample.h"

namespace {

constexpr const char* synthesizer = "espeak-ng";

// Joins little-endian pairs: 0x34 0x12 becomes 0x1234, and 0xFF 0xFF becomes -1. An odd last byte
// is dropped.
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

}  // namespace

std::string speechVoice(const std::string& speechLang) { return speechLang == "zh" ? "cmn" : "en"; }

platform::error speak(const std::string& text, const std::string& voice, std::vector<std::uint8_t>& pcm) {
  // The "--" ends the options, so a text that starts with a dash is still spoken.
  programResult spoken = runProgram({synthesizer, "-v", voice, "--stdout", "--", text});
  if (spoken.outcome == programOutcome::missing)
    return platform::error::of("espeak-ng is not installed (apt-get install espeak-ng); say needs it to make speech");
  if (spoken.outcome != programOutcome::succeeded) return platform::error::of("espeak-ng could not speak with the voice " + voice);
  std::vector<std::uint8_t> synthesized;
  std::uint32_t rate = 0;
  if (platform::error e = parseMonoWav(spoken.output, synthesized, rate))
    return platform::error::of("espeak-ng's speech: " + e.text);
  // The resampler divides by this rate.
  if (rate == 0) return platform::error::of("espeak-ng's speech has no sampling rate");
  pcm = rate == recordingRate ? synthesized : bytesOf(resample(samplesOf(synthesized), rate, recordingRate));
  return platform::error::ok();
}
