#pragma once
// The speech model trained for the tests (tools/speech/ggml-speech.bin): its size and digest for
// the test catalog, written by tools/speech/facts.sh; a host test checks that they match the file.
#include <cstdint>

inline constexpr std::int64_t speechModelSize = 15838987;
inline constexpr const char* speechModelDigest = "d79da6060472ad613878634442f6c0f673296193c73ddd29dcda23f585d87e74";
