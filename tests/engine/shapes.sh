#!/usr/bin/env bash
# The catalog-shape fixtures are what they claim: the host engine's check loads each, the library
# names the model type and weight format of the catalog entry it stands for, and the file has
# the expected size (a few hundred bytes over the published file's, whose vocabulary is real).
#   shapes.sh FIXTURES ENGINE
set -euo pipefail
fixtures=${1:?usage: shapes.sh FIXTURES ENGINE}
engine=${2:?engine}
work=$(mktemp -d "$(dirname "$(realpath "$fixtures")")/shapes.XXXXXX")  # 574 MB: not in /tmp
trap 'rm -rf "$work"' EXIT
status=0

# shape size library-lines...
expect() {
  local shape=$1 size=$2 line
  shift 2
  "$fixtures" "$shape" "$work/$shape.bin"
  local actual
  actual=$(stat -c %s "$work/$shape.bin")
  [ "$actual" = "$size" ] || { echo "FAIL: $shape is $actual bytes, expected $size"; status=1; }
  if ! TALLOWICK_ENGINE_LOG=1 "$engine" "$work/$shape.bin" check < /dev/null > "$work/out" 2> "$work/err"; then
    echo "FAIL: the engine's check of $shape exited non-zero"; tail -n 5 "$work/err"; status=1
  fi
  for line in "$@"; do
    grep -q -- "$line" "$work/err" || { echo "FAIL: $shape: the library did not report '$line'"; status=1; }
  done
  rm -f "$work/$shape.bin"
  if [ $status = 0 ]; then echo "ok: $shape loads as the library's $(grep -o "type          = .*" "$work/err" | cut -d= -f2), $size bytes"; fi
}

expect base 147952049 'n_vocab       = 51865' 'n_audio_state = 512' 'n_mels        = 80' \
  'ftype         = 1' 'type          = 2 (base)'
expect turbo 574041779 'n_vocab       = 51866' 'n_audio_state = 1280' 'n_audio_layer = 32' \
  'n_text_layer  = 4' 'n_mels        = 128' 'ftype         = 8' 'qntvr         = 2' 'type          = 5 (large v3)'
"$fixtures" tiny "$work/x" 2>/dev/null && { echo "FAIL: an unknown shape was written"; status=1; }
exit $status
