#!/usr/bin/env bash
# The catalog's large model fits a 32-bit engine: with a model of the Large-V3-Turbo shape
# (random weights, q5_0, 574 MB, generated here and removed afterwards) both Windows engine
# builds under Wine pass "check", which loads every tensor and reserves the library's compute
# buffers (the encoder's alone is about 927 MB), and the AVX2 build transcribes a 2-second
# recording with it. The SSE2 build's transcription takes many minutes with this model and is
# measured by bench/engine instead.
#   LARGE_MODEL_CPUS  processors the engine is pinned to (taskset list; default up to six of
#                     those this shell may use, chosen by process id so that parallel runs spread)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_name="large model e2e"
source "$root/tests/e2e/lib/preamble.sh"
e2e_require_built "$fixtures" "$avx2Engine" "$sse2Engine"
wine_prefix_ready
export LC_ALL=C.UTF-8

run_timeout=2700  # seconds per engine run: a 2-s transcription takes about 90 s on six idle
                  # processors and over 15 minutes on a crowded machine, where the workers spin
e2e_work e2e-large-model  # the model is 574 MB
trap 'rm -rf "$work"' EXIT

cpus=${LARGE_MODEL_CPUS:-}
if [ -z "$cpus" ]; then
  allowed=($(taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' |
             awk -F- '{for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c}'))
  count=$(( ${#allowed[@]} < 6 ? ${#allowed[@]} : 6 ))
  first=$(( $$ % ${#allowed[@]} ))
  cpus=$(for ((i = 0; i < count; i++)); do echo "${allowed[$(( (first + i) % ${#allowed[@]} ))]}"; done | paste -sd,)
fi

engine() { # build model mode stdin -> exit code; output in $work/out, diagnostics in $work/err
  local code=0
  timeout "$run_timeout" taskset -c "$cpus" wine "$1" "Z:${2//\//\\}" "$3" < "$4" > "$work/out" 2> "$work/err" || code=$?
  echo "$code"
}

"$fixtures" turbo "$work/turbo.bin"
"$fixtures" request "$work/speech.in" --seconds 2
[ "$(stat -c %s "$work/turbo.bin")" -gt 570000000 ] || fail "the turbo-shape model is too small"

for build in "$sse2Engine" "$avx2Engine"; do
  name=$(basename "$build")
  code=$(TALLOWICK_ENGINE_LOG=1 engine "$build" "$work/turbo.bin" check /dev/null)  # the library says what it made
  if [ "$code" != 0 ]; then
    tail -n 20 "$work/err" >&2
    fail "$name check of the turbo-shape model exited $code"
  fi
  [ ! -s "$work/out" ] || fail "$name check wrote to standard output"
  grep -q 'compute buffer (encode)' "$work/err" || fail "$name check did not create the inference state"
  echo "ok: $name loads the turbo-shape model and reserves its buffers"
done

for flag in avx avx2 fma f16c; do
  grep -qw "$flag" /proc/cpuinfo || { echo "skipped: this processor lacks $flag, so the AVX2 build cannot run"; exit 0; }
done
started=$SECONDS
code=$(engine "$avx2Engine" "$work/turbo.bin" en "$work/speech.in")
if [ "$code" != 0 ]; then
  tail -n 20 "$work/err" >&2
  fail "whisper-avx2.exe transcription with the turbo-shape model exited $code"
fi
[ -n "$(tr -d ' ' < "$work/out")" ] || fail "whisper-avx2.exe gave no text for 2 s with the turbo-shape model"
echo "ok: whisper-avx2.exe transcribes 2 s with the turbo-shape model ($((SECONDS - started)) s on processors $cpus)"
