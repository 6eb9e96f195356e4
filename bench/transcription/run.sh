#!/usr/bin/env bash
# Transcription under Wine, through the receiver's handling against the engine alone.
# 1. The launcher's overhead: an "audio" request with the fixture model, 10 s fixture recording.
# 2. A dictation from request to reply (road-bench) with models of the catalog's two shapes
#    (random weights), the engine builds bounded to 20 tokens per window: a 5-s dictation with
#    Base's shape (goal: at most 0.5 s) and a 10-s one with the large model's (at most 7 s).
#   BENCH_CPUS    processors everything runs on (taskset list; default 9-14); the engine takes
#                 its threads from them (at most 6)
#   BENCH_RUNS    rounds of each (default 7 for the launcher, 5 for the dictations)
#   BENCH_SHAPES  the dictations' shapes (default "base turbo"); "" leaves them out
#   BENCH_PARTS   "launcher road" (default), or one of them
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cpus=${BENCH_CPUS:-9-14}
taskset -cp "$cpus" $$ >/dev/null  # everything below, the build and the generators included
bash scripts/build host windows >/dev/null
e2e_name="transcription bench"
source tests/e2e/lib/preamble.sh
shapes=${BENCH_SHAPES-base turbo}
parts=${BENCH_PARTS:-launcher road}
bench=build/windows/bench/transcription
wine_prefix_ready
export LC_ALL=C.UTF-8
e2e_work bench-transcription  # the models are hundreds of MB: not in /tmp
trap 'rm -rf "$work"' EXIT
echo "transcription benchmarks on processors $cpus"

if [[ " $parts " == *" launcher "* ]]; then
  mkdir "$work/launcher"
  "$fixtures" model "$work/launcher/ggml-tiny.bin"
  echo "== transcription: launcher overhead under Wine"
  wine "$bench/transcription-bench.exe" "$(winepath -w "$work/launcher")" "${BENCH_RUNS:-7}" \
    "${SECONDS_OF_AUDIO:-10}" 2>/dev/null
fi

# shape -> "seconds goal" of its dictation
dictation() { case $1 in base) echo "5 0.5" ;; turbo) echo "10 7" ;; *) echo "unknown shape: $1 (base, turbo)" >&2; exit 2 ;; esac; }

if [[ " $parts " == *" road "* ]]; then
  for shape in $shapes; do
    read -r seconds goal <<<"$(dictation "$shape")"
    data=$work/road-$shape
    mkdir "$data"
    # Written by the Windows build's generator, whose output the benchmark's catalog hashes:
    # the 32-bit build's q5_0 rounding differs from the host's in places.
    wine build/windows/tools/fixtures/fixtures.exe "$shape" "$(winepath -w "$data/ggml-$shape-shape.bin")"
    echo "== dictation, request to reply: $shape shape, $seconds s"
    # The engine build the launcher runs first, once alone: what it decoded and the library's
    # phases (milliseconds), which say where the engine's time goes.
    "$fixtures" request "$work/request" --seconds "$seconds"
    TALLOWICK_BENCH_TIMINGS=1 wine "$bench/whisper_bounded_avx2.exe" "$(winepath -w "$data/ggml-$shape-shape.bin")" en \
      <"$work/request" 2>&1 >/dev/null | tr -d '\r' | awk '/bounded engine/ {print "  " $0}
        /whisper_print_timings: +(load|mel|sample|encode|decode|batchd|total) time/ {
          sub(/.*whisper_print_timings: +/, ""); line = line (line == "" ? "" : ", ") $1 " " $4 " ms" ($6 == "/" ? " (" $7 " runs)" : "") }
        END {print "  phases, one run: " line}'
    wine "$bench/road-bench.exe" "$(winepath -w "$data")" "${BENCH_RUNS:-5}" "$seconds" "$goal"
    rm -rf "$data"
  done
fi
