#!/usr/bin/env bash
# The launcher's overhead under Wine: an "audio" request through the receiver's handling against
# the same engine build run alone on the same input (fixture model, 10 s fixture recording).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
bash scripts/build host windows >/dev/null
source scripts/wine-env
wine_prefix_ready
work=$(mktemp -d "$root/build/bench-transcription.XXXXXX")
trap 'rm -rf "$work"' EXIT
build/host/tools/fixtures/fixtures model "$work/ggml-tiny.bin"
echo "== transcription: launcher overhead under Wine"
wine build/windows/bench/transcription/transcription-bench.exe "$(winepath -w "$work")" "${RUNS:-7}" "${SECONDS_OF_AUDIO:-10}" 2>/dev/null
