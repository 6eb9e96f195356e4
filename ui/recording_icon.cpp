#include "ui/recording_icon.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr std::uint32_t discColour = 0xD93025;  // 0xRRGGBB
constexpr std::uint32_t rimColour = 0xFFFFFF;
constexpr double discShare = 0.34;  // radii as shares of the size
constexpr double rimShare = 0.47;
}  // namespace

std::vector<std::uint32_t> recordingIconPixels(int size) {
  if (size < 1) return {};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
  const double centre = size / 2.0, disc = size * discShare, rim = size * rimShare;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
      const double cover = std::clamp(rim + 0.5 - distance, 0.0, 1.0);
      const auto alpha = static_cast<std::uint32_t>(std::lround(cover * 255));
      pixels[static_cast<std::size_t>(y) * size + x] = (alpha << 24) | (distance < disc ? discColour : rimColour);
    }
  }
  return pixels;
}

}  // namespace ui
