#!/usr/bin/env bash
# Engine benchmark: the whisper engine against whisper.cpp's own `main`, built from the same source
# and library with the same flags, on the same model, the same recording and the same decoding
# (greedy, temperature 0, no fallback, the same number of threads). For every build, model shape
# and recording length it runs the two programs alternately, and the builds in turn, and prints the minimum and median
# wall time and peak memory of each, the ratios engine / main, the engine's margin to the 215-s
# transcription deadline and the library's own phase split (load, mel, encode, decode).
#   BENCH_BUILDS   builds to measure (default "host avx2 sse2"; the Windows builds avx2, sse2,
#                  avx2_fetched and sse2_fetched, the last two without the project's kernels, run
#                  under Wine; host_sse2, host_sse2_fetched, host_avx2 and host_avx2_fetched are the
#                  same four for the host). Where a build and its _fetched twin both run, the
#                  benchmark also sets the one against the other: encode, decode per token and
#                  sampling per token, minimum and median, and their ratios.
#   BENCH_WINE     0 to leave out the Windows builds
#   BENCH_MAIN     0 to run the engine only (no `main`, no engine / main ratios)
#   BENCH_PEERS    0 to leave out the two peers that the AVX2 builds (avx2, host_avx2) are set
#                  against in every round: 1.5.5's `main` built from the source as fetched with
#                  the same flags, and whisper.cpp's newest release's `whisper-cli` (its own build,
#                  the same compiler and instruction sets, its default decoding otherwise). For
#                  each it prints mel, encode, decode per token and sampling per token, minimum
#                  and median, and the engine's ratios to both, and the engine part of a dictation
#                  from the medians: load + mel + encode + BENCH_DICTATION_TOKENS (default 20)
#                  tokens of decode and sampling.
#   BENCH_SHAPES   models (default "base turbo": the catalog's two shapes with random weights;
#                  "tiny" is the test fixture)
#   BENCH_SECONDS  recording lengths in seconds (default "10 30")
#   BENCH_RUNS     runs of each program per case (default 3)
#   BENCH_CPUS     processors both programs are pinned to (taskset list; default the first six that
#                  this shell may use). The engine takes its thread count from them, `main` gets the
#                  same number with -t.
#   BENCH_LOG      file that receives one raw line per run as well (appended)
# `main` runs without -np so that the library logs (and its timings print) on both sides.
# The engine measured is the benchmark's copy (bench/engine/timings.cpp): the shipped engine's
# source with whisper_full wrapped so that the library prints its timings to standard error, as
# `main` does; nothing else differs. The phases are the library's own figures: load is reading
# the model and creating the state, decode is sampling plus every decoder pass.
# Peak memory is the peak resident set of the program's process as its parent sees it (GNU time,
# from wait4). Under Wine that process is the Unix process that hosts the Windows program, so the
# figure includes Wine's own libraries, equally for both; wineserver is started beforehand and
# not counted.
# The random-weight models decode to the token limit of each 30-s window, as real speech does
# not: the decode phase is an upper bound for real recordings, the encode phase is what they cost.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
runs=${BENCH_RUNS:-3}
builds=${BENCH_BUILDS:-host avx2 sse2}
[ "${BENCH_WINE:-1}" = 1 ] || builds=$(tr ' ' '\n' <<<"$builds" | grep -vx 'avx2\|sse2\|avx2_fetched\|sse2_fetched' | paste -sd' ')
with_main=${BENCH_MAIN:-1}
with_peers=${BENCH_PEERS:-1}
shapes=${BENCH_SHAPES:-base turbo}
lengths=${BENCH_SECONDS:-10 30}
deadline=215

needs_windows=0
[[ " $builds " == *" avx2"* || " $builds " == *" sse2"* ]] && needs_windows=1
[ -x build/host/bench/engine/whisper_timed_host ] && [ -x build/host/bench/engine/whisper_timed_host_avx2_fetched ] &&
  [ -x build/host/bench/engine/whisper_main_host ] &&
  [ -x build/host/tools/fixtures/fixtures ] || bash scripts/build host >/dev/null
# The newest release's build is not part of the default targets.
if [ "$with_peers" = 1 ]; then
  [[ " $builds " != *" host_avx2 "* ]] || cmake --build build/host --target whisper_newest >/dev/null
  [[ " $builds " != *" avx2 "* ]] || { [ -f build/windows/build.ninja ] || bash scripts/build windows >/dev/null
    cmake --build build/windows --target whisper_newest >/dev/null; }
fi
if [ $needs_windows = 1 ]; then
  [ -f build/windows/bench/engine/whisper_timed_sse2_fetched.exe ] && [ -f build/windows/bench/engine/whisper_main_sse2.exe ] &&
    [ -f build/windows/bench/engine/whisper_timed_avx2_fetched.exe ] ||
    bash scripts/build windows >/dev/null
fi

work=$(mktemp -d "$root/build/engine-bench.XXXXXX")  # the models are hundreds of MB: not in /tmp
trap 'rm -rf "$work"' EXIT
fixtures=build/host/tools/fixtures/fixtures

# The engine takes its threads from the processors it may run on, clamped to 1..6.
cpus=${BENCH_CPUS:-$(taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c}' | head -n 6 | paste -sd,)}
threads=$(taskset -c "$cpus" nproc)
[ "$threads" -le 6 ] || threads=6

# One run: wall seconds, peak KB and the phases in seconds, appended to $work/LABEL.runs as
# "seconds kilobytes load mel encode decode decode-ms-per-token sample-ms-per-token".
# GNU time writes "Command terminated by signal N" above its figures when the program was killed.
measure() { # label stdin command...
  local label=$1 input=$2
  shift 2
  /usr/bin/time -f '%e %M' -o "$work/time" taskset -c "$cpus" "$@" < "$input" > "$work/$label.out" 2> "$work/$label.err" || true
  local line
  line="$(tail -n 1 "$work/time") $(phases < "$work/$label.err")"
  echo "$line" >> "$work/$label.runs"
  [ -z "${BENCH_LOG:-}" ] || echo "$label $line" >> "$BENCH_LOG"
}

# The library's timing lines ("encode time =  1234.56 ms / ...") as seconds.
phases() {
  awk -F'=' '/whisper_print_timings:/ {
      split($1, k, ":"); name = k[2]; gsub(/ +time */, "", name); gsub(/ /, "", name)
      split($2, v, " "); t[name] = v[1] / 1000; n[name] = v[4] }
    # the library counts its sampling once per transcription: per token is per decoder run
    function per_token(name) { return n["decode"] > 0 ? 1000 * t[name] / n["decode"] : 0 }
    END { printf "%.2f %.3f %.3f %.2f %.3f %.3f\n", t["load"], t["mel"], t["encode"],
                 t["sample"] + t["decode"] + t["batchd"] + t["prompt"], per_token("decode"), per_token("sample") }'
}

column_stats() { # file column -> "minimum median"
  cut -d' ' -f"$2" "$1" | sort -g | awk '{v[NR] = $1} END {
    printf "%s %s\n", v[1], (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
median_of() { column_stats "$1" "$2" | cut -d' ' -f2; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b == 0) printf "n/a"; else printf "%.3f", a / b}'; }

same_text() { # engine-label main-label
  cmp -s <(tr -d ' ' < "$work/$1.out") <(sed -E 's/^\[[^]]*\] *//' "$work/$2.out" | tr -d ' \r\n')
}

# Without `main`: the engine's figures, its margin and its time against the AVX2 build's.
report_engine() { # case engine-label
  local e="$work/$2.runs" peer="$work/avx2-${2#*-}.runs" e_time e_mem
  read -r e_min e_time <<<"$(column_stats "$e" 1)"
  read -r e_mem_min e_mem <<<"$(column_stats "$e" 2)"
  printf '%-20s engine min %7.2f median %7.2f s, peak %5d MB; deadline %d s: %s%s\n' "$1" "$e_min" "$e_time" \
    $((e_mem / 1024)) "$deadline" \
    "$(awk -v t="$e_time" -v d="$deadline" 'BEGIN {print (t <= d) ? sprintf("inside (%.0f%%)", 100 * t / d) : sprintf("MISSED by %.0f s", t - d)}')" \
    "$([ -s "$peer" ] && echo ", time / AVX2 build $(ratio "$e_time" "$(median_of "$peer" 1)") (min $(ratio "$e_min" "$(column_stats "$peer" 1 | cut -d' ' -f1)")), $(cmp -s "$work/$2.out" "${peer%.runs}.out" && echo "same text" || echo "text differs")")"
  printf '%-20s %-6s phases (median): load %6.2f, mel %5.2f, encode %7.2f, decode %7.2f s; (minimum) encode %7.2f s\n' "" engine \
    "$(median_of "$e" 3)" "$(median_of "$e" 4)" "$(median_of "$e" 5)" "$(median_of "$e" 6)" "$(column_stats "$e" 5 | cut -d' ' -f1)"
}

report() { # case engine-label main-label
  local e="$work/$2.runs" m="$work/$3.runs" e_time e_mem m_time m_mem
  read -r e_min e_time <<<"$(column_stats "$e" 1)"
  read -r m_min m_time <<<"$(column_stats "$m" 1)"
  read -r e_mem_min e_mem <<<"$(column_stats "$e" 2)"
  read -r m_mem_min m_mem <<<"$(column_stats "$m" 2)"
  printf '%-20s engine min %7.2f median %7.2f s, peak %5d MB | main min %7.2f median %7.2f s, peak %5d MB\n' \
    "$1" "$e_min" "$e_time" $((e_mem / 1024)) "$m_min" "$m_time" $((m_mem / 1024))
  printf '%-20s time ratio %s (min %s), memory ratio %s (goal <= 1.0 each); deadline %d s: %s; %s\n' "" \
    "$(ratio "$e_time" "$m_time")" "$(ratio "$e_min" "$m_min")" "$(ratio "$e_mem" "$m_mem")" "$deadline" \
    "$(awk -v t="$e_time" -v d="$deadline" 'BEGIN {print (t <= d) ? sprintf("inside (%.0f%%)", 100 * t / d) : sprintf("MISSED by %.0f s", t - d)}')" \
    "$(same_text "$2" "$3" && echo "same text from both" || echo "texts differ")"
  local label file
  for label in engine main; do
    [ $label = engine ] && file=$e || file=$m
    printf '%-20s %-6s phases (median): load %6.2f, mel %5.2f, encode %7.2f, decode %7.2f s\n' "" $label \
      "$(median_of "$file" 3)" "$(median_of "$file" 4)" "$(median_of "$file" 5)" "$(median_of "$file" 6)"
  done
}

# The project's kernels against the library as fetched: the same engine, two library builds.
report_kernels() { # case patched-label fetched-label
  local p="$work/$2.runs" f="$work/$3.runs" column name unit
  for column in 5 7 8; do
    case $column in 5) name="encode"; unit=s ;; 7) name="decode per token"; unit=ms ;; 8) name="sample per token"; unit=ms ;; esac
    read -r p_min p_median <<<"$(column_stats "$p" $column)"
    read -r f_min f_median <<<"$(column_stats "$f" $column)"
    printf '%-20s %-17s ours min %8.3f median %8.3f %s | as fetched min %8.3f median %8.3f %s | ratio %s (min %s)\n' \
      "$1" "$name" "$p_min" "$p_median" $unit "$f_min" "$f_median" $unit \
      "$(ratio "$p_median" "$f_median")" "$(ratio "$p_min" "$f_min")"
  done
  printf '%-20s %s\n' "" "$(cmp -s "$work/$2.out" "$work/$3.out" && echo "same text from both" || echo "TEXTS DIFFER")"
}

# The engine against 1.5.5's `main` as fetched and the newest release, per phase.
report_peers() { # case label
  local e="$work/$2-engine.runs" f="$work/$2-fetched.runs" n="$work/$2-newest.runs" column name unit
  for column in 4 5 7 8; do
    case $column in
      4) name="mel"; unit=s ;; 5) name="encode"; unit=s ;;
      7) name="decode per token"; unit=ms ;; 8) name="sample per token"; unit=ms ;;
    esac
    read -r e_min e_median <<<"$(column_stats "$e" $column)"
    read -r f_min f_median <<<"$(column_stats "$f" $column)"
    read -r n_min n_median <<<"$(column_stats "$n" $column)"
    printf '%-20s %-16s ours %7.3f / %7.3f | 1.5.5 %7.3f / %7.3f | newest %7.3f / %7.3f %-2s (min / median) | ours / newest %s (min %s), ours / 1.5.5 %s (min %s)\n' \
      "$1" "$name" "$e_min" "$e_median" "$f_min" "$f_median" "$n_min" "$n_median" $unit \
      "$(ratio "$e_median" "$n_median")" "$(ratio "$e_min" "$n_min")" "$(ratio "$e_median" "$f_median")" "$(ratio "$e_min" "$f_min")"
  done
  # A dictation's engine part, from the medians: load, mel and encode once, then a bounded
  # number of tokens (random weights never stop by themselves); the launcher's fixed cost
  # (bench/transcription, "fixed launcher cost") comes on top.
  local tokens=${BENCH_DICTATION_TOKENS:-20} label
  local -A dictation
  for label in e f n; do
    local file=${!label}
    dictation[$label]=$(awk -v l="$(median_of "$file" 3)" -v m="$(median_of "$file" 4)" -v c="$(median_of "$file" 5)" \
      -v d="$(median_of "$file" 7)" -v s="$(median_of "$file" 8)" -v t="$tokens" 'BEGIN {printf "%.3f", l + m + c + t * (d + s) / 1000}')
  done
  printf '%-20s %-16s ours %7.3f s | 1.5.5 %7.3f s | newest %7.3f s (medians: load + mel + encode + %d x (decode + sample)) | ours / newest %s, ours / 1.5.5 %s\n' \
    "" "dictation, $tokens tokens" "${dictation[e]}" "${dictation[f]}" "${dictation[n]}" "$tokens" \
    "$(ratio "${dictation[e]}" "${dictation[n]}")" "$(ratio "${dictation[e]}" "${dictation[f]}")"
  printf '%-20s text: %s as 1.5.5 as fetched, %s as the newest\n' "" \
    "$(same_text "$2-engine" "$2-fetched" && echo same || echo differs)" "$(same_text "$2-engine" "$2-newest" && echo same || echo differs)"
}

# The two peers of an AVX2 build: "runner... main-as-fetched newest-whisper-cli", none for others.
peer_programs() { # build
  case $1 in
    host_avx2) echo build/host/bench/engine/whisper_main_host_avx2_fetched build/host/bench/engine/newest/bin/whisper-cli ;;
    avx2) echo wine build/windows/bench/engine/whisper_main_avx2_fetched.exe build/windows/bench/engine/newest/bin/whisper-cli.exe ;;
  esac
}

programs() { # build -> "runner... engine main" of that build
  case $1 in
    host|host_sse2|host_sse2_fetched|host_avx2|host_avx2_fetched) echo build/host/bench/engine/whisper_timed_$1 build/host/bench/engine/whisper_main_$1 ;;
    avx2|sse2|avx2_fetched|sse2_fetched) echo wine build/windows/bench/engine/whisper_timed_$1.exe \
                              build/windows/bench/engine/whisper_main_$1.exe ;;
    *) echo "unknown build: $1 (host, host_sse2, host_sse2_fetched, host_avx2, host_avx2_fetched, avx2, sse2, avx2_fetched, sse2_fetched)" >&2; exit 2 ;;
  esac
}

run_once() { # build shape seconds: one run of the engine (and of `main`) of that build
  local build=$1 shape=$2 seconds=$3 label="$1-$2-$3" program
  read -r -a program <<<"$(programs "$build")"
  local n=${#program[@]} engine=${program[-2]} main=${program[-1]}
  local runner=("${program[@]:0:n-2}")
  measure "$label-engine" "$work/speech-$seconds.in" "${runner[@]}" "$engine" "$work/$shape.bin" en
  local args=(-m "$work/$shape.bin" -f "$work/speech-$seconds.wav" -l en -t "$threads" -bs 1 -nf -ng)
  [ "$with_main" = 0 ] || measure "$label-main" /dev/null "${runner[@]}" "$main" "${args[@]}"
  [ "$with_peers" = 1 ] && [ -n "$(peer_programs "$build")" ] || return 0
  read -r -a program <<<"$(peer_programs "$build")"
  n=${#program[@]}
  runner=("${program[@]:0:n-2}")
  measure "$label-fetched" /dev/null "${runner[@]}" "${program[-2]}" "${args[@]}"
  measure "$label-newest" /dev/null "${runner[@]}" "${program[-1]}" "${args[@]}"
}

for seconds in $lengths; do
  "$fixtures" wav "$work/speech-$seconds.wav" --seconds "$seconds"
  "$fixtures" request "$work/speech-$seconds.in" --seconds "$seconds"
done
for shape in $shapes; do
  if [ "$shape" = tiny ]; then "$fixtures" model "$work/tiny.bin"; else "$fixtures" "$shape" "$work/$shape.bin"; fi
done
if [ $needs_windows = 1 ]; then
  source scripts/wine-env
  wine_prefix_ready
  wineserver -p 60 || true  # kept running between runs, outside the measured processes (fails if one runs already)
  export LC_ALL=C.UTF-8
fi

echo "engine benchmark: $threads threads on processors $cpus, $runs runs of each program per case, interleaved"
for shape in $shapes; do
  for seconds in $lengths; do
    for build in $builds; do programs "$build" >/dev/null; done
    for ((i = 0; i < runs; i++)); do
      for build in $builds; do run_once "$build" "$shape" "$seconds"; done
    done
    for build in $builds; do
      label="$build-$shape-$seconds"
      if [ "$with_main" = 1 ]; then
        report "$build $shape ${seconds} s" "$label-engine" "$label-main"
      else
        report_engine "$build $shape ${seconds} s" "$label-engine"
      fi
    done
    for build in $builds; do
      [ "$with_peers" = 1 ] && [ -n "$(peer_programs "$build")" ] || continue
      report_peers "$build peers $shape ${seconds} s" "$build-$shape-$seconds"
    done
    for build in $builds; do
      [[ " $builds " == *" ${build}_fetched "* ]] || continue
      report_kernels "$build kernels $shape ${seconds} s" "$build-$shape-$seconds-engine" "${build}_fetched-$shape-$seconds-engine"
    done
  done
done
