#pragma once
// The speech model trained for the tests (tools/speech/ggml-speech.bin): its size and digest for
// the test catalog, written by tools/speech/facts.sh; a host test checks that they match the file.
#include <cstdint>

inline constexpr std::int64_t speechModelSize = 15838987;
inline constexpr const char* speechModelDigest = "aa975d3b54b45fcb560101dd78b9530b2e61cf2c55cc904361f513294506b332";
