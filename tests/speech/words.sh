#!/usr/bin/env bash
# The speech model's words through the real engine, over the host build and both Windows builds
# under Wine. Every phrase is drawn from the model's whole vocabulary by a fixed seed
# (phrases.py), never picked to suit a model, and every build must give its words once and in
# order. Each window-boundary case runs five recordings. This is where the trailing silence, the
# window-skip decision, the reading of the samples and the end of a long recording show.
#
# A model that does not yet know every phrase: tests/speech/misses.txt lists, for the model
# whose digest heads it, the text each build gives on a correct engine where that differs from
# the words. Such a case must give exactly that text, so a fault in the audio path that changes
# it still fails; for any other model the words alone count. SPEECH_RECORD_MISSES=FILE writes
# such a list for the model being checked instead of failing on its misses.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
model=${SPEECH_MODEL_FILE:-$root/tools/speech/ggml-speech.bin}  # another model: a candidate
speech=$root/tests/e2e/lib/speech.py
phrases=$root/tests/speech/phrases.py
misses=$root/tests/speech/misses.txt
host=${SPEECH_HOST_ENGINE:-$root/build/host/engine/whisper}  # another: e.g. a deliberately broken build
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
record=${SPEECH_RECORD_MISSES:-}
[ -z "$record" ] || echo "$(sha256sum "$model" | cut -d' ' -f1)" >"$record"
# The known misses apply only to the model they were recorded for.
: >"$work/misses"
if [ -z "$record" ] && [ -f "$misses" ] && [ "$(head -n1 "$misses")" = "$(sha256sum "$model" | cut -d' ' -f1)" ]; then
  tail -n +2 "$misses" >"$work/misses"
fi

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
# The text the known misses give NAME on BUILD, if any.
missed() { awk -F'|' -v n="$1" -v b="$2" '$1 == n && $2 == b { sub(/^[^|]*\|[^|]*\|/, ""); print; found = 1; exit }
  END { exit !found }' "$work/misses"; }

# check NAME LANGUAGE EXPECTED SPEECH-ARGS...: every build gives exactly EXPECTED (or its known miss).
check() {
  local name=$1 language=$2 expected=$3 build text known
  shift 3
  python3 "$speech" "$work/$name.req" --format request "$@" >/dev/null ||
    { echo "FAIL $name: the recording could not be made"; failures=$((failures + 1)); return; }
  for build in "${builds[@]}"; do
    text=$(transcribe "$build" "$language" "$work/$name.req" 2>/dev/null | trimmed) || text="<exit $?>"
    if [ "$text" = "$expected" ]; then
      echo "ok   $name ($build)"
    elif [ -n "$record" ]; then
      echo "miss $name ($build): '$text', expected '$expected'"
      echo "$name|$build|$text" >>"$record"
    elif known=$(missed "$name" "$build"); then
      if [ "$text" = "$known" ]; then
        echo "ok   $name ($build): the model's known miss '$text' for '$expected'"
      else
        echo "FAIL $name ($build): '$text', the model's known text '$known' (words '$expected')"
        failures=$((failures + 1))
      fi
    else
      echo "FAIL $name ($build): '$text', expected '$expected'"
      failures=$((failures + 1))
    fi
  done
}

# phrase CASE INDEX FEWEST MOST [LANGUAGE]: the INDEX-th phrase (from 1) of CASE's own draw.
phrase() { python3 "$phrases" "${5:-en}" "$1" "$2" "$3" "$4" | sed -n "$2p"; }

echo "== the shortest recordings"
for i in 1 2; do
  # A word short enough for 0.23 s: the draw goes on past words that do not fit.
  for n in $(seq 1 20); do
    w=$(phrase "word-$i" "$n" 1 1)
    python3 "$speech" "$work/fit" --seconds 0.25 --speed 230 --at 0.02 "$w" >/dev/null 2>&1 && break
  done
  check "word-0.25s-$i" en "$w" --seconds 0.25 --speed 230 --at 0.02 "$w"
  w=$(phrase "second-$i" 1 1 1)
  check "length-1.0s-$i" en "$w" --seconds 1.0 --end 0.98 "$w"  # ends in the last 0.02 s
done

echo "== window boundaries: five recordings each"
for i in 1 2 3 4 5; do
  a=$(phrase "start-$i" 1 2 3) b=$(phrase "across-$i" 1 2 2) c=$(phrase "middle-$i" 1 2 2)
  d=$(phrase "late-$i" 1 2 2) e=$(phrase "last-$i" 1 1 3)
  # Ending in the last 0.05 s of a recording just short of one window, of exactly one, and
  # of one just over it, where the last words themselves cross 30 s.
  check "length-29.9s-$i" en "$a $e" --seconds 29.9 --at 0.3 "$a" --end 29.85 "$e"
  check "length-30.0s-$i" en "$a $e" --seconds 30.0 --at 0.3 "$a" --end 29.95 "$e"
  check "length-30.1s-$i" en "$a $e" --seconds 30.1 --at 0.3 "$a" --end 30.05 "$e" --crosses 30
  # Words that start before 30 s and end after it, the next window's only speech.
  check "length-31s-$i" en "$a $b" --seconds 31 --at 0.3 "$a" --at 29.6 "$b" --crosses 30
  # Words across 30 s and, last, across 60 s, ending in the last 0.05 s.
  check "length-60.1s-$i" en "$a $b $e" --seconds 60.1 --at 0.3 "$a" --at 29.6 "$b" --end 60.05 "$e" \
    --crosses 30 --crosses 60
  # The longest recording: words across 30, 60 and 90 s, and the last ending 0.02 s before its end.
  check "length-120s-$i" en "$a $b $c $d $e" --seconds 120 --at 0.3 "$a" --at 29.6 "$b" --at 59.6 "$c" \
    --at 89.6 "$d" --end 119.98 "$e" --crosses 30 --crosses 60 --crosses 90
done

echo "== a pause before a short last word, which ends 0.01 s before the end: a segment of its own"
# The model ends a segment at a pause of more than 0.5 s, and the library ends a window at the
# first timestamp within 1 s of its buffer's end: trailing silence of less than 1.2 s loses this
# word, whose segment starts less than 0.2 s before the last real sample.
for i in 1 2 3 4 5; do
  a=$(phrase "pause-$i" 1 1 3)
  for n in $(seq 1 100); do  # a word that fits in 0.17 s at this speed
    w=$(phrase "pause-word-$i" "$n" 1 1)
    python3 "$speech" "$work/fit" --seconds 0.19 --speed 230 --at 0.01 "$w" >/dev/null 2>&1 && break
  done
  check "pause-$i" en "$a $w" --seconds 3 --speed 230 --at 0.3 "$a" --end 2.99 "$w"
done

echo "== a vocabulary hint does not change the transcript"
for i in 1 2; do
  a=$(phrase "hint-$i" 1 2 4) b=$(phrase "hint-$i" 2 2 4)
  check "hint-$i" en "$a $b" --seconds 4 --at 0.3 "$a" --at 2 "$b" --prompt "Tallowick, $a, Notepad"
done

echo "== Mandarin"
for i in 1 2 3 4 5; do
  z=$(phrase "mandarin-$i" 1 2 4 zh)
  check "mandarin-$i" zh "$z" --seconds 3 --voice cmn --at 0.3 "$z"
done

if [ $failures -gt 0 ]; then
  echo "speech words: $failures failures"
  exit 1
fi
echo "speech words: all checks passed"
