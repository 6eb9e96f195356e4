#pragma once
// The notification icon while the microphone records: a red disc in a white rim on a clear
// ground, drawn here as pixels so that it needs no resource. Pure function.
#include <cstdint>
#include <vector>

namespace ui {

// `size` × `size` pixels, row by row from the top, each 0xAARRGGBB with straight (not
// premultiplied) alpha; the rim's outer edge is smoothed over one pixel. Empty for a size
// below 1.
std::vector<std::uint32_t> recordingIconPixels(int size);

}  // namespace ui
