#pragma once
// Recordings the phone tool sends: 16 kHz mono 16-bit PCM, from a WAV file or a raw PCM file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"

constexpr std::uint32_t recordingRate = 16'000;

// The PCM samples of a RIFF WAVE file (PCM or extensible PCM, 16 kHz, mono, 16 bits), or of a
// file named *.pcm or *.raw taken as little-endian 16-bit samples. Any other file is refused.
platform::error loadRecording(const std::filesystem::path& file, std::vector<std::uint8_t>& pcm);
// The same on the bytes of `file`.
platform::error parseRecording(const std::string& bytes, const std::filesystem::path& file,
                               std::vector<std::uint8_t>& pcm);
// The samples of a mono 16-bit PCM WAV file at any sampling rate, and that rate in Hz.
platform::error parseMonoWav(const std::string& bytes, std::vector<std::uint8_t>& pcm, std::uint32_t& rate);
