#!/usr/bin/env bash
# Dictation with the PC's microphone, end to end: the receiver's test build under Wine and Xvfb
# in a network namespace of its own, with the speech model trained for the tests installed and a
# PulseAudio server of the test's own whose default source is a pipe (module-pipe-source) fed in
# real time with silence and espeak-ng speech. Ctrl+Alt+Space, pressed and released with
# xdotool, records from Wine's waveIn while the speech plays; Notepad then holds the words. The
# receiver's own window focused, the key records nothing; a key combination another window holds
# is refused and the window says so (the Win32 tests of tests/windows on this display). Needs
# root (ip netns).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$root/build/windows/resources/tallowick-test.exe
probeExe=$root/build/windows/tools/win-probe/win-probe.exe
typingProbe=$root/build/windows/tools/typing-probe/typing-probe.exe
windowsTests=$root/build/windows/tests/windows/windows_tests.exe
address=10.77.0.2

source "$root/tests/e2e/lib/namespace.sh"
source "$root/scripts/wine-desktop"
source "$root/tests/e2e/lib/desktop.sh"

# ---------------------------------------------------------------- outside the namespace
if ! e2e_namespace_inside; then
  for f in "$exe" "$probeExe" "$typingProbe" "$windowsTests"; do
    [ -f "$f" ] || { echo "mic e2e: missing $f (build windows first)" >&2; exit 1; }
  done
  for tool in pulseaudio pactl espeak-ng xdotool; do
    command -v "$tool" >/dev/null || { echo "mic e2e: $tool is not installed (scripts/setup)" >&2; exit 1; }
  done
  if [ "$(id -u)" -ne 0 ]; then echo "mic e2e: needs root for ip netns" >&2; exit 1; fi
fi
enter_namespace "tallowick-mic-$$" --timeout 300

# ---------------------------------------------------------------- inside the namespace
make_veth "$address"

work=$(mktemp -d "$root/build/e2e-mic.XXXXXX")
export LANG=en_US.UTF-8 LC_ALL=
fail() { echo "mic e2e: FAIL: $*" >&2; exit 1; }

# The sound server first: Wine's audio driver connects to it once, when waveIn is first used.
mkdir -p "$work/pulse"
cat >"$work/pulse/default.pa" <<PA
load-module module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1
load-module module-pipe-source source_name=mic file=$work/mic.fifo format=s16le rate=16000 channels=1
load-module module-null-sink sink_name=speakers
set-default-source mic
set-default-sink speakers
PA
export PULSE_SERVER=unix:$work/pulse/native PULSE_RUNTIME_PATH=$work/pulse PULSE_STATE_PATH=$work/pulse
wine_desktop_start "$work" 1280x1024x24
HOME=$work/pulse pulseaudio -n -F "$work/pulse/default.pa" --daemonize=no --exit-idle-time=-1 \
  --disallow-exit --log-target=file:"$work/pulse/log" >/dev/null 2>&1 &
wine_desktop_track $!
serverUp() { pactl info >/dev/null 2>&1 && [ -p "$work/mic.fifo" ]; }
waitFor 20 serverUp || fail "the sound server did not start: $(tail -3 "$work/pulse/log" 2>/dev/null)"
python3 "$root/tests/e2e/lib/pipe_feeder.py" "$work/mic.fifo" "$work/speech.pcm" "$work/spoken" &
wine_desktop_track $!

data=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")/TallowickMobile
mkdir -p "$data"
cp "$root/tools/speech/ggml-speech.bin" "$data/ggml-tiny-two.bin"  # the catalog's "Tiny Two"
printf ggml-tiny-two.bin >"$data/whisper-model.txt"

recording() { [ -n "$(pactl list short source-outputs 2>/dev/null)" ]; }
notRecording() { ! recording; }
spoken() { [ -e "$work/spoken" ]; }

step "the receiver starts with the speech model ready"
wine "$exe" >/dev/null 2>&1 &
receiver=$!
wine_desktop_track "$receiver"
waitFor 60 visibleIs 1 || fail "the window did not appear"
waitFor 120 captionIs 5 "Manage models…" || fail "the model button reads '$(probe caption TallowickMobile 5)'"

step "with the receiver's own window focused, the key records nothing"
probe front TallowickMobile
xdotool keydown ctrl+alt+space
! waitFor 2 recording || fail "a recording began while the receiver's window had the focus"
xdotool keyup space keyup alt keyup ctrl

step "held Ctrl+Alt+Space records the speech; on release Notepad holds its words"
wine notepad >/dev/null 2>&1 &
notepad=$!
wine_desktop_track "$notepad"
waitFor 60 notepadShown || fail "Notepad did not start"
probe front Notepad
waitFor 10 notepadFocused || fail "Notepad's text box did not get the focus"
python3 "$root/tests/e2e/lib/speech.py" "$work/words.pcm" --format pcm --seconds 2.5 --at 0.3 "good morning team" \
  >/dev/null || fail "no recording of the speech"
xdotool keydown ctrl+alt+space
waitFor 10 recording || fail "no recording from the sound server within 10 s of the key going down"
mv "$work/words.pcm" "$work/speech.pcm"
waitFor 10 spoken || fail "the speech was not played into the microphone within 10 s"
released=$SECONDS
xdotool keyup space keyup alt keyup ctrl
waitFor 10 notRecording || fail "the recording did not stop on the key's release"
waitFor 60 notepadHolds "good morning team" || fail "Notepad holds '$(notepadText)'"
echo "   typed $((SECONDS - released)) s after the release: $(notepadText)"

step "the dictation key's Win32 tests on this display: a combination another program holds is refused"
wine "$windowsTests" --gtest_filter='dictationKey.*' >"$work/key-tests.txt" 2>&1 ||
  fail "the dictation key's tests: $(tr -d '\r' <"$work/key-tests.txt" | tail -n 15)"
grep -q 'PASSED.*1 test' "$work/key-tests.txt" || fail "the dictation key's test did not run: $(tail -n 5 "$work/key-tests.txt")"
echo "mic e2e: all checks passed"
