/*
 * Weighs the audio left after the last segment against a minimum, in signed arithmetic because
 * that segment may end inside the trailing silence.
 */
#include "engine/next_window.h"

#include <algorithm>

namespace engine {

namespace {
constexpr std::int64_t samplesPerUnit = 160;  // one 10-ms mel frame at 16 kHz
}  // namespace

bool encodeNextWindow(int segments, std::int64_t lastSegmentEnd, std::size_t audioSamples) {
  if (segments <= 0) return true;
  const std::int64_t decoded = std::max<std::int64_t>(lastSegmentEnd, 0) * samplesPerUnit;
  const auto audio = static_cast<std::int64_t>(audioSamples);
  // With 48,000 samples, an end at 290 units leaves 1,600 and goes on; 291 leaves 1,440 and stops.
  return audio - decoded >= static_cast<std::int64_t>(shortestWindowAudio);
}

}  // namespace engine
