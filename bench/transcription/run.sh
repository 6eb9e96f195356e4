#!/usr/bin/env bash
# The launcher's overhead under Wine: an "audio" request through the receiver's handling against
# the same engine build run alone on the same input (fixture model, 10 s fixture recording).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
bash scripts/build host windows >/dev/null
e2e_name="transcription bench"
source tests/e2e/lib/preamble.sh
wine_prefix_ready
e2e_work bench-transcription
trap 'rm -rf "$work"' EXIT
"$fixtures" model "$work/ggml-tiny.bin"
echo "== transcription: launcher overhead under Wine"
wine build/windows/bench/transcription/transcription-bench.exe "$(winepath -w "$work")" "${RUNS:-7}" "${SECONDS_OF_AUDIO:-10}" 2>/dev/null
