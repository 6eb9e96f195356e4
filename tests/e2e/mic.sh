#!/usr/bin/env bash
# Dictation with the PC's microphone, end to end: the receiver's test build under Wine and Xvfb
# in a network namespace of its own, with the speech model trained for the tests installed and a
# PulseAudio server of the test's own whose default source is a pipe (module-pipe-source) fed in
# real time with silence and espeak-ng speech. With the receiver's own window focused, the key
# records nothing. Ctrl+Alt+Space, pressed and released with xdotool, records from Wine's waveIn
# while the speech plays; Notepad then holds the words. After a restart with dictation.txt naming
# Ctrl+Shift+Space and the press-twice mode, one press starts and the next stops, and the second
# phrase follows the first; when the pipe source is removed mid-recording, what was recorded is
# typed without a second press. A key combination another window holds is refused and the window
# says so (the Win32 tests of tests/windows on this display). Needs root (ip netns).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_name="mic e2e"
source "$root/tests/e2e/lib/preamble.sh"
source "$root/tests/e2e/lib/sound.sh"
exe=$testExe
address=10.77.0.2

# ---------------------------------------------------------------- outside the namespace
if ! e2e_namespace_inside; then
  e2e_require_built "$exe" "$probeExe" "$typingProbe" "$windowsTests"
  e2e_require_tools pulseaudio pactl espeak-ng xdotool
  e2e_require_root
fi
enter_namespace "tallowick-mic-$$" --timeout 300

# ---------------------------------------------------------------- inside the namespace
make_veth "$address"

e2e_work e2e-mic
export LANG=en_US.UTF-8 LC_ALL=

# The sound server's address first: Wine's audio driver reads it when waveIn is first used.
sound_server_env "$work"
wine_desktop_start "$work" 1280x1024x24
sound_server_start "$work" || fail "no sound server"

data=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")/TallowickMobile
mkdir -p "$data"
cp "$root/tools/speech/ggml-speech.bin" "$data/ggml-tiny-two.bin"  # the catalog's "Tiny Two"
printf ggml-tiny-two.bin >"$data/whisper-model.txt"

notRecording() { ! sound_recording; }

step "the receiver starts with the speech model ready"
wine "$exe" >/dev/null 2>&1 &
receiver=$!
wine_desktop_track "$receiver"
waitFor 60 visibleIs 1 || fail "the window did not appear"
waitFor 120 captionIs 5 "Manage models…" || fail "the model button reads '$(probe caption TallowickMobile 5)'"

step "with the receiver's own window focused, the key records nothing"
probe front TallowickMobile
xdotool keydown ctrl+alt+space
! waitFor 2 sound_recording || fail "a recording began while the receiver's window had the focus"
xdotool keyup space keyup alt keyup ctrl

step "held Ctrl+Alt+Space records the speech; on release Notepad holds its words"
wine notepad >/dev/null 2>&1 &
notepad=$!
wine_desktop_track "$notepad"
waitFor 60 notepadShown || fail "Notepad did not start"
probe front Notepad
waitFor 10 notepadFocused || fail "Notepad's text box did not get the focus"
python3 "$root/tests/e2e/lib/speech.py" "$work/words.pcm" --format pcm --seconds 3.5 --at 0.3 "good morning team" \
  >/dev/null || fail "no recording of the speech"
xdotool keydown ctrl+alt+space
waitFor 10 sound_recording || fail "no recording from the sound server within 10 s of the key going down"
sound_queue "$work/words.pcm"
waitFor 10 sound_played || fail "the speech was not played into the microphone within 10 s"
released=$SECONDS
xdotool keyup space keyup alt keyup ctrl
waitFor 10 notRecording || fail "the recording did not stop on the key's release"
waitFor 60 notepadHolds "good morning team" || fail "Notepad holds '$(notepadText)'"
echo "   typed $((SECONDS - released)) s after the release: $(notepadText)"

step "stored settings: Ctrl+Shift+Space pressed once starts, pressed again stops; the words follow"
kill "$receiver"
waitFor 30 exited "$receiver" || fail "the program did not end"
printf 'hotkey=ctrl+shift+space\nmode=toggle\n' >"$data/dictation.txt"
wine "$exe" >/dev/null 2>&1 &
receiver=$!
wine_desktop_track "$receiver"
waitFor 120 captionIs 5 "Manage models…" || fail "after a restart the model button reads '$(probe caption TallowickMobile 5)'"
probe front Notepad
waitFor 10 notepadFocused || fail "Notepad's text box did not get the focus back"
python3 "$root/tests/e2e/lib/speech.py" "$work/words.pcm" --format pcm --seconds 3.5 --at 0.3 "delete the note" \
  >/dev/null || fail "no recording of the second speech"
xdotool key ctrl+shift+space
waitFor 10 sound_recording || fail "no recording within 10 s of pressing Ctrl+Shift+Space once"
sound_queue "$work/words.pcm"
waitFor 10 sound_played || fail "the second speech was not played into the microphone within 10 s"
sound_recording || fail "the recording stopped before the second press"
xdotool key ctrl+shift+space
waitFor 10 notRecording || fail "the recording did not stop on the second press"
waitFor 60 notepadHolds "good morning teamdelete the note" || fail "Notepad holds '$(notepadText)'"

step "the microphone goes away mid-recording: what was recorded is typed without the key"
python3 "$root/tests/e2e/lib/speech.py" "$work/words.pcm" --format pcm --seconds 2.5 --at 0.3 "hello world" \
  >/dev/null || fail "no recording of the third speech"
xdotool key ctrl+shift+space
waitFor 10 sound_recording || fail "no recording within 10 s of pressing Ctrl+Shift+Space"
sound_queue "$work/words.pcm"
waitFor 10 sound_played || fail "the third speech was not played into the microphone within 10 s"
pactl unload-module module-pipe-source || fail "the pipe source could not be removed"
waitFor 60 notepadHolds "good morning teamdelete the notehello world" || fail "Notepad holds '$(notepadText)'"

step "the dictation key's Win32 tests on this display: a combination another program holds is refused"
wine "$windowsTests" --gtest_filter='dictationKey.*' >"$work/key-tests.txt" 2>&1 ||
  fail "the dictation key's tests: $(tr -d '\r' <"$work/key-tests.txt" | tail -n 15)"
grep -q 'PASSED.*1 test' "$work/key-tests.txt" || fail "the dictation key's test did not run: $(tail -n 5 "$work/key-tests.txt")"
echo "mic e2e: all checks passed"
