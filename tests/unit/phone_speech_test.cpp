#include "tools/phone/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr std::uint32_t synthesizerRate = 22'050;
constexpr std::uint32_t receiverRate = 16'000;

std::vector<std::int16_t> tone(double hertz, std::uint32_t rate, std::size_t count, double amplitude) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = std::int16_t(std::lround(amplitude * std::sin(2 * pi * hertz * double(i) / rate)));
  return samples;
}

// Root mean square of the middle half, away from the edges the filter cannot see past.
double middleLevel(const std::vector<std::int16_t>& samples) {
  double sum = 0;
  std::size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
  for (std::size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double(to - from));
}

std::size_t risingCrossings(const std::vector<std::int16_t>& samples) {
  std::size_t n = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) n += samples[i - 1] < 0 && samples[i] >= 0;
  return n;
}

}  // namespace

// Speech from the synthesizer keeps its pitch, length and loudness at the receiver's rate.
TEST(PhoneSpeech, ResamplingKeepsLengthPitchAndLevel) {
  std::vector<std::int16_t> in = tone(440, synthesizerRate, synthesizerRate, 10'000);
  std::vector<std::int16_t> out = resample(in, synthesizerRate, receiverRate);
  ASSERT_EQ(out.size(), receiverRate);
  EXPECT_NEAR(double(risingCrossings(out)), 440.0, 1.0);
  EXPECT_NEAR(middleLevel(out), middleLevel(in), middleLevel(in) * 0.01);
}

// A tone above the receiver's Nyquist frequency (8 kHz) must not fold back into the speech band.
TEST(PhoneSpeech, ResamplingRemovesWhatCannotBeRepresented) {
  std::vector<std::int16_t> in = tone(10'000, synthesizerRate, synthesizerRate, 10'000);
  std::vector<std::int16_t> out = resample(in, synthesizerRate, receiverRate);
  EXPECT_LT(middleLevel(out), middleLevel(in) * 0.01);
}

// A full-scale square wave overshoots at its edges: the overshoot is clamped, never wrapped
// round to the opposite sign.
TEST(PhoneSpeech, ResamplingClampsFullScaleOvershoot) {
  constexpr std::size_t halfPeriod = 50;
  std::vector<std::int16_t> square(synthesizerRate / 10);
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / halfPeriod) % 2 ? -32768 : 32767;
  std::vector<std::int16_t> out = resample(square, synthesizerRate, receiverRate);
  ASSERT_EQ(out.size(), square.size() * receiverRate / synthesizerRate);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::size_t at = i * synthesizerRate / receiverRate;
    std::size_t phase = at % halfPeriod;
    if (phase < 3 || phase > halfPeriod - 3) continue;  // in the transition at an edge
    bool positive = (at / halfPeriod) % 2 == 0;
    EXPECT_EQ(out[i] > 0, positive) << "output sample " << i;
  }
  EXPECT_TRUE(resample({}, synthesizerRate, receiverRate).empty());
}
