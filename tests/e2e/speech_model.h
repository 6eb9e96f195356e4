#pragma once
// The speech model trained for the tests (tools/speech/ggml-speech.bin): its size and digest for
// the test catalog, written by tools/speech/facts.sh; a host test checks that they match the file.
#include <cstdint>

inline constexpr std::int64_t speechModelSize = 15838987;
inline constexpr const char* speechModelDigest = "2c5fe93a0898cc6412682575d8404a5de4c90cd296482c7cbbb9dadd6662011b";
