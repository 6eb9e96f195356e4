#!/usr/bin/env bash
# The test catalog's facts about the committed speech model: writes tests/e2e/speech_model.h
# from tools/speech/ggml-speech.bin, or with --check fails when the header does not match it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
model=$root/tools/speech/ggml-speech.bin
header=$root/tests/e2e/speech_model.h
size=$(stat -c %s "$model")
digest=$(sha256sum "$model" | cut -d' ' -f1)
facts() {
  cat <<HEADER
#pragma once
// The speech model trained for the tests (tools/speech/ggml-speech.bin): its size and digest for
// the test catalog, written by tools/speech/facts.sh; a host test checks that they match the file.
#include <cstdint>

inline constexpr std::int64_t speechModelSize = $size;
inline constexpr const char* speechModelDigest = "$digest";
HEADER
}
if [ "${1:-}" = --check ]; then
  if facts | cmp -s - "$header"; then
    echo "tests/e2e/speech_model.h matches the model ($size bytes)"
  else
    echo "FAIL: tests/e2e/speech_model.h does not match tools/speech/ggml-speech.bin: run tools/speech/facts.sh" >&2
    exit 1
  fi
else
  facts >"$header"
fi
