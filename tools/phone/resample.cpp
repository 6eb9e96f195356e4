#include "tools/phone/resample.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int halfTaps = 16;       // input samples on each side of an output sample
constexpr double passBand = 0.95;  // of the lower rate's Nyquist frequency
constexpr double pi = 3.14159265358979323846;

double sinc(double x) { return x == 0 ? 1 : std::sin(pi * x) / (pi * x); }

// Blackman window over [-halfTaps, halfTaps].
double window(double x) {
  double phase = pi * (x / halfTaps + 1);
  return 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
}

std::int16_t clamp16(double value) { return std::int16_t(std::lround(std::clamp(value, -32768.0, 32767.0))); }

}  // namespace

std::vector<std::int16_t> resample(const std::vector<std::int16_t>& samples, std::uint32_t from, std::uint32_t to) {
  // The cut-off as a fraction of the input rate, where a sinc of that width passes it.
  const double cutoff = passBand * std::min(from, to) / (2.0 * from);
  const std::size_t count = std::size_t(std::uint64_t(samples.size()) * to / from);
  std::vector<std::int16_t> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double at = double(i) * from / to;  // position in input samples
    const long centre = long(std::floor(at));
    double sum = 0, weights = 0;
    for (long j = centre - halfTaps + 1; j <= centre + halfTaps; ++j) {
      const double x = at - double(j);
      const double weight = 2 * cutoff * sinc(2 * cutoff * x) * window(x);
      weights += weight;
      if (j >= 0 && std::size_t(j) < samples.size()) sum += weight * samples[std::size_t(j)];
    }
    out[i] = clamp16(sum / weights);  // unit gain at 0 Hz whatever the fractional position
  }
  return out;
}
