#!/usr/bin/env bash
# The receiver's test build (tallowick-test.exe: the real program with the test catalog) under
# Wine and Xvfb, in a network namespace of its own: the fixture model already in the data folder
# is re-checked at start with the embedded Windows engine and the model button follows it to
# "Manage models…"; tallowick-phone's recording (also of 0.1 s to 31 s) and its "say" speech come
# back as text, its "dictate" is refused while the receiver's own window has the focus, pausing
# from the window during a transcription drops the transcript, and the end of the session during
# a transcription cancels it and leaves no engine folder. Needs root (ip netns).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$root/build/windows/resources/tallowick-test.exe
probeExe=$root/build/windows/tools/win-probe/win-probe.exe
phone=$root/build/host/tools/phone/tallowick-phone
fixtures=$root/build/host/tools/fixtures/fixtures
address=10.77.0.2

source "$root/tests/e2e/lib/namespace.sh"
source "$root/scripts/wine-desktop"
source "$root/tests/e2e/lib/desktop.sh"

# ---------------------------------------------------------------- outside the namespace
if ! e2e_namespace_inside; then
  for f in "$exe" "$probeExe" "$phone" "$fixtures"; do
    [ -f "$f" ] || { echo "receiver transcription e2e: missing $f (build host and windows first)" >&2; exit 1; }
  done
  if [ "$(id -u)" -ne 0 ]; then echo "receiver transcription e2e: needs root for ip netns" >&2; exit 1; fi
fi
enter_namespace "tallowick-transcribe-$$"

# ---------------------------------------------------------------- inside the namespace
make_veth "$address"

work=$(mktemp -d "$root/build/e2e-receiver-transcription.XXXXXX")
export LANG=en_US.UTF-8 LC_ALL=
wine_desktop_start "$work" 1280x1024x24

fail() { echo "receiver transcription e2e: FAIL: $*" >&2; exit 1; }
engineFolders() { find "$data" -maxdepth 1 -name 'engine-*' | wc -l; }

data=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")/TallowickMobile
mkdir -p "$data"
"$fixtures" model "$data/ggml-tiny.bin"
"$fixtures" wav "$work/speech.wav" --seconds 10

step "an installed model is re-checked at start and the model button follows it"
wine "$exe" >/dev/null 2>&1 &
receiver=$!
wine_desktop_track "$receiver"
waitFor 60 visibleIs 1 || fail "the window did not appear"
waitFor 600 captionIs 5 "Manage models…" || fail "the model button reads '$(probe caption TallowickMobile 5)'"
[ "$(cat "$data/whisper-model.txt")" = "ggml-tiny.bin" ] || fail "whisper-model.txt was not rewritten"
[ -s "$data/Whisper-LICENSE.txt" ] || fail "no licence file beside the model"
[ "$(engineFolders)" = 0 ] || fail "an engine folder was left behind"

step "the phone's recording comes back as text"
clickButton 1
waitFor 10 captionIs 1 "Hide code" || fail "the code was not shown"
sleep 0.5
import -window root "$work/code.png"
payload=$(zbarimg -q --raw "$work/code.png" 2>/dev/null | head -n1)
[[ $payload == "$address|"* ]] || fail "unexpected payload '$payload'"
ask() { "$phone" "$payload" --host 127.0.0.1 --lang en "$@"; }
reply=$(ask status) || fail "status: $reply"
[[ $reply == *'"whisper":"1"'* ]] || fail "status reply: $reply"
reply=$(ask --speech-lang en audio "$work/speech.wav") || fail "audio: $reply"
[[ $reply == *'"text":"'[!\"]* ]] || fail "audio reply: $reply"
echo "   reply: ${reply:0:80}"

step "the shortest and the longest windows: 0.1 s, 0.7 s, 1.0 s and 31 s come back as text"
for samples in 1600 11200 16000 496000; do
  "$fixtures" wav "$work/length.wav" --samples $samples
  reply=$(ask --speech-lang en audio "$work/length.wav") || fail "audio of $samples samples: $reply"
  [[ $reply == *'"text":"'[!\"]* ]] || fail "audio of $samples samples: $reply"
done

step "say: espeak-ng's speech comes back as a transcript; it needs espeak-ng"
sayStarted=$SECONDS
said=$(ask say "Hello from the phone, this is a short test." 2>"$work/say.err") || fail "say: $(cat "$work/say.err")"
[ -n "$said" ] && [[ $said != *'"'* ]] || fail "say printed '$said' (a transcript, not JSON, was expected)"
echo "   transcript after $((SECONDS - sayStarted)) s: ${said:0:60}"
status=0
PATH=/nonexistent ask say "Hello" 2>"$work/say.err" || status=$?
[ "$status" = 2 ] && grep -q "espeak-ng is not installed" "$work/say.err" \
  || fail "say without espeak-ng: status $status, $(cat "$work/say.err")"

step "dictate while the receiver's own window has the focus: begin is refused, nothing is typed"
status=0
out=$(ask dictate "never typed" 2>"$work/dictate.err") || status=$?
[ "$status" = 3 ] && [ "$out" = '{"error":"Focus a regular input field"}' ] \
  || fail "dictate: status $status, printed '$out', $(cat "$work/dictate.err")"

step "pausing from the window during a transcription drops the transcript"
ask --speech-lang en audio "$work/speech.wav" >"$work/reply" 2>&1 &
asking=$!
wine_desktop_track "$asking"
waitFor 120 captionIs 5 "Transcribing…" || fail "the model button never showed the transcription"
clickButton 2
waitFor 10 captionIs 2 "Resume input" || fail "not paused"
wait "$asking" || fail "the paused transcription got no reply: $(cat "$work/reply")"
grep -q '"error":"Paused or revoked"' "$work/reply" || fail "the transcript was not dropped: $(cat "$work/reply")"
waitFor 60 captionIs 5 "Manage models…" || fail "the model did not return to ready"

step "the tray menu's exit ends the program and removes every engine folder"
probe post TallowickMobile 0x8047 $(((400 << 16) | 400)) 0x7B
waitFor 10 bash -c "[ \"\$(wine '$probeExe' count '#32768' 2>/dev/null | tr -d '\r')\" -ge 1 ]" || fail "no tray menu"
sleep 0.5
xdotool key x
waitFor 60 exited "$receiver" || fail "the program did not end"
[ "$(engineFolders)" = 0 ] || fail "an engine folder was left behind"

step "the end of the session cancels a running transcription and removes its engine folder"
wine "$exe" >/dev/null 2>&1 &
receiver=$!
wine_desktop_track "$receiver"
waitFor 600 captionIs 5 "Manage models…" || fail "the model was not ready again after a restart"
engineFoldersAre() { [ "$(engineFolders)" = "$1" ]; }
"$fixtures" wav "$work/long.wav" --seconds 100  # several windows: still running at the end
ask --speech-lang en audio "$work/long.wav" >"$work/reply" 2>&1 &
asking=$!
wine_desktop_track "$asking"
waitFor 120 captionIs 5 "Transcribing…" || fail "the model button never showed the transcription"
waitFor 60 engineFoldersAre 1 || fail "no engine folder while transcribing"
wineboot --end-session
waitFor 10 exited "$asking" || fail "the phone got no answer within 10 s of the end of the session"
status=0
wait "$asking" || status=$?
{ [ "$status" = 0 ] && grep -q '"error":' "$work/reply"; } ||
  { [ "$status" = 1 ] && grep -q 'closed without a reply' "$work/reply"; } ||
  fail "the phone got neither an error reply nor a closed connection: status $status, $(cat "$work/reply")"
echo "   reply: $(head -c 80 "$work/reply")"
waitFor 10 engineFoldersAre 0 || fail "the engine folder outlived the session"
waitFor 30 exited "$receiver" || fail "the program outlived the session"
echo "receiver transcription e2e: all checks passed"
