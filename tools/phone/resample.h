#pragma once
// Changes the sampling rate of 16-bit mono audio (the speech synthesizer's 22,050 Hz to the
// receiver's 16,000 Hz), low-passed below the lower rate's Nyquist frequency so nothing above
// it folds back into speech.
#include <cstdint>
#include <vector>

// `from` and `to` are rates in Hz, both above 0. The result holds
// samples.size() × to / from samples (rounded down).
std::vector<std::int16_t> resample(const std::vector<std::int16_t>& samples, std::uint32_t from, std::uint32_t to);
