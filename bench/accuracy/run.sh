#!/usr/bin/env bash
# Accuracy of the test speech model (tools/speech) through the real engine: the host build and
# both Windows builds under Wine, on held-out espeak-ng speech. COUNT utterances per voice
# (default 20). Needs NumPy (python3-numpy) besides the test dependencies.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
bash scripts/build host windows >/dev/null
e2e_name="accuracy bench"
source tests/e2e/lib/preamble.sh
wine_prefix_ready
# The prefix's services start with the first Wine program and outlive it: started by an engine
# run, they would hold its output pipe open and the measurement would wait for ever.
wineboot </dev/null >/dev/null 2>&1
model=${MODEL:-tools/speech/ggml-speech.bin}  # another: a candidate
echo "== accuracy of $model: word (English) and character (Mandarin) error rate, held-out speech"
taskset -c "${CPUS:-6-8}" /usr/bin/python3 bench/accuracy/accuracy.py "$model" "${COUNT:-20}" \
  "host=$hostEngine" "windows-avx2=wine $avx2Engine" "windows-sse2=wine $sse2Engine" 2>/dev/null
