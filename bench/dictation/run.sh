#!/usr/bin/env bash
# Dictation latency under Wine: from the dictation key's release to the first character typed
# into typing-probe's counting sink (a window of another process), through waveIn recording
# from a PulseAudio pipe source fed with espeak-ng speech, the model manager and the speech
# model, against the engine alone on the same recording.
#   bash bench/dictation/run.sh [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_name="dictation bench"
source "$root/tests/e2e/lib/preamble.sh"
source "$root/tests/e2e/lib/sound.sh"
bench=$root/build/windows/bench/dictation/dictation-bench.exe
e2e_require_built "$bench" "$probeExe" "$typingProbe"
e2e_work bench-dictation
sound_server_env "$work"
wine_desktop_start "$work"
sound_server_start "$work"

data=$work/data
mkdir -p "$data"
cp "$root/tools/speech/ggml-speech.bin" "$data/ggml-tiny-two.bin"  # the test catalog's "Tiny Two"
printf ggml-tiny-two.bin >"$data/whisper-model.txt"
python3 "$root/tests/e2e/lib/speech.py" "$work/speech.pcm" --format pcm --seconds 3.5 --at 0.3 "good morning team" >/dev/null

wine "$typingProbe" sink 3600 >/dev/null 2>&1 &
wine_desktop_track $!
sinkFocused() { [ "$(wine "$typingProbe" focus 2>/dev/null | tr -d '\r')" = "1 typing-probe" ]; }
waitFor 60 sinkFocused || { echo "the counting sink did not get the focus" >&2; exit 1; }
echo "== dictation: key release to the first typed character under Wine"
taskset -c "${CPUS:-0-3}" wine "$bench" "$(winepath -w "$data")" "$(winepath -w "$work/speech.pcm")" \
  "$(winepath -w "$work/queue.pcm")" "$(winepath -w "$work/played")" "${1:-7}" 2>&1 | tr -d '\r'
