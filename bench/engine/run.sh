#!/usr/bin/env bash
# Engine benchmark: the whisper engine against whisper.cpp's own `main`, built from the same source
# and library, on the same fixture model and the same 10-second recording, with the same decoding
# (greedy, temperature 0, no fallback, the same number of threads). Prints the median wall time
# and peak memory of each and the ratios engine / main, on the host and under Wine.
#   BENCH_RUNS  runs of each program per platform (default 7), alternating engine and main
#   BENCH_WINE  0 to skip the Wine part
#   BENCH_CPUS  processors both programs are pinned to (taskset list; default the first six that
#               this shell may use). The engine takes its thread count from them, `main` gets the
#               same number with -t.
# Peak memory is the peak resident set of the program's process as its parent sees it (GNU time,
# from wait4). Under Wine that process is the Unix process that hosts the Windows program, so the
# figure includes Wine's own libraries, equally for both; wineserver is started beforehand and
# not counted.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
runs=${BENCH_RUNS:-7}
with_wine=${BENCH_WINE:-1}

[ -x build/host/bench/engine/whisper_main_host ] && [ -x build/host/engine/whisper ] ||
  bash scripts/build host >/dev/null
if [ "$with_wine" = 1 ]; then
  [ -x build/windows/bench/engine/whisper_main_avx2.exe ] && [ -x build/windows/engine/whisper-avx2.exe ] ||
    bash scripts/build windows >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/engine-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
fixtures=build/host/tools/fixtures/fixtures
"$fixtures" model "$work/model.bin"
"$fixtures" wav "$work/speech.wav" --seconds 10
"$fixtures" request "$work/speech.in" --seconds 10

# The engine takes its threads from the processors it may run on, clamped to 1..6.
cpus=${BENCH_CPUS:-$(taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c}' | head -n 6 | paste -sd,)}
threads=$(taskset -c "$cpus" nproc)
[ "$threads" -le 6 ] || threads=6

measure() { # label stdin command... -> "seconds kilobytes" appended to $work/label
  local label=$1 input=$2
  shift 2
  /usr/bin/time -f '%e %M' -o "$work/time" taskset -c "$cpus" "$@" < "$input" > "$work/$label.out" 2>/dev/null
  cat "$work/time" >> "$work/$label.times"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

report() { # platform engine-label main-label
  local e_time e_mem m_time m_mem
  e_time=$(cut -d' ' -f1 "$work/$2.times" | median)
  e_mem=$(cut -d' ' -f2 "$work/$2.times" | median)
  m_time=$(cut -d' ' -f1 "$work/$3.times" | median)
  m_mem=$(cut -d' ' -f2 "$work/$3.times" | median)
  printf '%-14s engine %6.2f s %8d KB | main %6.2f s %8d KB | time ratio %.3f (goal <= 1.05), memory ratio %.3f (goal <= 1.0)\n' \
    "$1" "$e_time" "$e_mem" "$m_time" "$m_mem" \
    "$(awk -v a="$e_time" -v b="$m_time" 'BEGIN {print a / b}')" \
    "$(awk -v a="$e_mem" -v b="$m_mem" 'BEGIN {print a / b}')"
  if cmp -s <(tr -d ' ' < "$work/$2.out") <(sed -E 's/^\[[^]]*\] *//' "$work/$3.out" | tr -d ' \r\n'); then
    echo "               same text from both"
  else
    echo "               texts differ"
  fi
}

bench_platform() { # label engine main [runner...]
  local label=$1 engine=$2 main=$3
  shift 3
  local i
  for ((i = 0; i < runs; i++)); do
    measure "$label-engine" "$work/speech.in" "$@" "$engine" "$work/model.bin" en
    measure "$label-main" /dev/null "$@" "$main" -m "$work/model.bin" -f "$work/speech.wav" \
      -l en -t "$threads" -bs 1 -nf -np -ng
  done
  report "$label" "$label-engine" "$label-main"
}

echo "engine benchmark: 10 s recording, fixture model, $threads threads on processors $cpus, median of $runs runs"
bench_platform host build/host/engine/whisper build/host/bench/engine/whisper_main_host
if [ "$with_wine" = 1 ]; then
  source scripts/wine-env
  wine_prefix_ready
  wineserver -p 60 || true  # kept running between runs, outside the measured processes (fails if one runs already)
  export LC_ALL=C.UTF-8
  bench_platform "wine avx2" build/windows/engine/whisper-avx2.exe build/windows/bench/engine/whisper_main_avx2.exe wine
  bench_platform "wine sse2" build/windows/engine/whisper-sse2.exe build/windows/bench/engine/whisper_main_sse2.exe wine
fi
