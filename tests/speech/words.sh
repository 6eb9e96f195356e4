#!/usr/bin/env bash
# The speech model's words through the real engine, over the host build and both Windows builds
# under Wine: recordings from 0.2 s to 120 s with speech at the start, across the 30-s window
# boundaries and ending in the last 0.3 s, each of whose words must come back once and in order;
# a vocabulary hint that must not change a clean transcript; and Mandarin. This is where the
# trailing silence, the window-skip decision and the reading of the samples show.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
model=${SPEECH_MODEL_FILE:-$root/tools/speech/ggml-speech.bin}  # another model: a candidate
speech=$root/tests/e2e/lib/speech.py
host=$root/build/host/engine/whisper
sse2=$root/build/windows/engine/whisper-sse2.exe
avx2=$root/build/windows/engine/whisper-avx2.exe
for f in "$host" "$sse2" "$avx2"; do
  [ -f "$f" ] || { echo "speech words: missing $f (build host and windows first)" >&2; exit 1; }
done
source "$root/scripts/wine-env"
wine_prefix_ready
export LC_ALL=C.UTF-8

work=$(mktemp -d "$root/build/e2e-speech-words.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

builds=(host sse2)
has_avx2=1
for flag in avx avx2 fma f16c; do grep -qw "$flag" /proc/cpuinfo || has_avx2=0; done
[ $has_avx2 = 1 ] && builds+=(avx2) || echo "(the AVX2 build is left out: this processor lacks AVX2, FMA or F16C)"
# SPEECH_BUILDS="host": fewer builds, e.g. while trying a deliberately broken engine.
[ -z "${SPEECH_BUILDS:-}" ] || read -ra builds <<<"$SPEECH_BUILDS"

# One processor for each engine run: the library's workers spin while they wait for each other.
cpu=$(taskset -cp $$ | sed 's/.*: //; s/[-,].*//')
transcribe() { # BUILD LANGUAGE REQUEST
  case $1 in
    host) taskset -c "$cpu" "$host" "$model" "$2" <"$3" ;;
    sse2) taskset -c "$cpu" wine "$sse2" "Z:${model//\//\\}" "$2" <"$3" 2>/dev/null ;;
    avx2) taskset -c "$cpu" wine "$avx2" "Z:${model//\//\\}" "$2" <"$3" 2>/dev/null ;;
  esac
}
trimmed() { sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//'; }

# check NAME LANGUAGE EXPECTED SPEECH-ARGS...: every build gives exactly EXPECTED.
check() {
  local name=$1 language=$2 expected=$3 build text
  shift 3
  python3 "$speech" "$work/$name.req" --format request "$@" >/dev/null ||
    { echo "FAIL $name: the recording could not be made"; failures=$((failures + 1)); return; }
  for build in "${builds[@]}"; do
    text=$(transcribe "$build" "$language" "$work/$name.req" 2>/dev/null | trimmed) || text="<exit $?>"
    if [ "$text" = "$expected" ]; then
      echo "ok   $name ($build)"
    else
      echo "FAIL $name ($build): '$text', expected '$expected'"
      failures=$((failures + 1))
    fi
  done
}

# Phrases the committed model gets right at these places (tools/speech/README.md): the one that
# ends the first window also crosses the boundaries of the longer recordings.
start="hello world"
across="thank you"
last="new message"

echo "== lengths and windows"
check word-0.2s en "up" --seconds 0.25 --speed 230 --at 0.02 "up"
check length-1.0s en "yes" --seconds 1.0 --end 0.95 "yes"
check length-29.9s en "$start $across" --seconds 29.9 --at 0.3 "$start" --end 29.75 "$across"
check length-30.0s en "$start $across" --seconds 30.0 --at 0.3 "$start" --end 29.85 "$across"
check length-30.1s en "$start $across" --seconds 30.1 --at 0.3 "$start" --end 29.95 "$across"
# The last words of 31 s start before the window boundary and end after it.
check length-31s en "$start $across" --seconds 31 --at 0.3 "$start" --end 30.85 "$across"
check length-59.9s en "$start $across $last" --seconds 59.9 --at 0.3 "$start" --at 29.4 "$across" --end 59.75 "$last"
check length-60.1s en "$start $across $last" --seconds 60.1 --at 0.3 "$start" --at 29.4 "$across" --end 59.95 "$last"
check length-120s en "$start $across one two $last" --seconds 120 --at 0.3 "$start" --at 29.4 "$across" \
  --at 59.5 "one two" --end 119.85 "$last"

echo "== a vocabulary hint does not change a clean transcript"
check hint en "$start $last" --seconds 4 --at 0.3 "$start" --at 2 "$last" --prompt "Tallowick, hello world, Notepad"

echo "== Mandarin"
check mandarin zh "你好谢谢电话" --seconds 3 --voice cmn --at 0.3 "你好谢谢电话"

if [ $failures -gt 0 ]; then
  echo "speech words: $failures failures"
  exit 1
fi
echo "speech words: all checks passed"
