// The mel spectrogram's transform (tallowick_fft in a patched whisper.cpp) against the
// library's fft() on the same frames, through the patch's pair function: frames of the window's
// 400 values and of the sizes its recursion reaches, random, silent, of subnormals, and with an
// infinity and a NaN; bit for bit. Prints one line, returns whether all are the same.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// IN (N values) through fft() into LIBRARY and through tallowick_fft() into OURS, 2 N each.
using fftPair = void (*)(const float* in, int n, float* library, float* ours);

namespace melTransform {

inline std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Frames through both transforms: how many of their outputs differ in their bits (NaNs alike).
inline bool compareTransforms(fftPair pair) {
  std::size_t values = 0, differing = 0;
  std::uint32_t state = 7;
  auto uniform = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
  };
  for (int n : {400, 200, 100, 50, 25, 1}) {
    std::vector<std::vector<float>> frames;
    for (int f = 0; f < 20; ++f) {
      std::vector<float> frame(static_cast<std::size_t>(n));
      for (float& v : frame) v = uniform();
      frames.push_back(frame);
    }
    frames.emplace_back(static_cast<std::size_t>(n), 0.0f);
    std::vector<float> tiny(static_cast<std::size_t>(n));
    for (float& v : tiny) v = uniform() * 1e-39f;
    frames.push_back(tiny);
    for (float special : {INFINITY, NAN}) {
      std::vector<float> frame = frames[0];
      frame[static_cast<std::size_t>(n / 3)] = special;
      frames.push_back(frame);
    }
    for (const std::vector<float>& frame : frames) {
      std::vector<float> library(2 * frame.size()), ours(2 * frame.size());
      pair(frame.data(), n, library.data(), ours.data());
      for (std::size_t i = 0; i < library.size(); ++i) {
        ++values;
        const bool same = bits(library[i]) == bits(ours[i]) || (std::isnan(library[i]) && std::isnan(ours[i]));
        differing += !same;
      }
    }
  }
  const bool ok = differing == 0;
  std::printf("%s %-44s %zu values, %zu differ\n", ok ? "ok  " : "FAIL", "mel transform, frames of 400 to 1", values,
              differing);
  return ok;
}

}  // namespace melTransform
