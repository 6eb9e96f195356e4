#!/usr/bin/env bash
# The receiver's test build (tallowick-test.exe: the real program with the test catalog) under
# Wine and Xvfb, in a network namespace of its own. With the speech model trained for the tests
# (tools/speech) installed in the data folder: it is re-checked at start with the embedded Windows
# engine and the model button follows it to "Manage models…"; tallowick-phone's recordings (of 3 s,
# 1 s with the word in its last 0.05 s, 120 s with words across 60 s and its last word ending
# 0.02 s before its end, Mandarin in the script of the language tag) and its "say" speech,
# English and Mandarin, come back as their words; recordings with words across 30 s and 60 s
# come back as the host engine's own transcript of the same samples; "begin", then "audio",
# then "text" with the transcript types the words into Notepad; "dictate" is refused while the
# receiver's own window has the focus. What this checks is the road, which a broken one changes:
# the model's accuracy is bench/accuracy's to measure, and tests/speech/words.sh's.
# With the random-weight fixture model chosen (slow to decode, so a transcription lasts): pausing
# from the window during a transcription drops the transcript, and the end of the session during
# a transcription cancels it and leaves no engine folder. Needs root (ip netns).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$root/build/windows/resources/tallowick-test.exe
probeExe=$root/build/windows/tools/win-probe/win-probe.exe
typingProbe=$root/build/windows/tools/typing-probe/typing-probe.exe
phone=$root/build/host/tools/phone/tallowick-phone
fixtures=$root/build/host/tools/fixtures/fixtures
hostEngine=$root/build/host/engine/whisper
address=10.77.0.2

source "$root/tests/e2e/lib/namespace.sh"
source "$root/scripts/wine-desktop"
source "$root/tests/e2e/lib/desktop.sh"

# ---------------------------------------------------------------- outside the namespace
if ! e2e_namespace_inside; then
  for f in "$exe" "$probeExe" "$typingProbe" "$phone" "$fixtures" "$hostEngine"; do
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
cp "$root/tools/speech/ggml-speech.bin" "$data/ggml-tiny-two.bin"  # the catalog's "Tiny Two"
"$fixtures" model "$data/ggml-tiny.bin"
printf ggml-tiny-two.bin >"$data/whisper-model.txt"
"$fixtures" wav "$work/speech.wav" --seconds 10

step "the installed speech model is re-checked at start and the model button follows it"
wine "$exe" >/dev/null 2>&1 &
receiver=$!
wine_desktop_track "$receiver"
waitFor 60 visibleIs 1 || fail "the window did not appear"
waitFor 600 captionIs 5 "Manage models…" || fail "the model button reads '$(probe caption TallowickMobile 5)'"
[ "$(cat "$data/whisper-model.txt")" = "ggml-tiny-two.bin" ] || fail "whisper-model.txt was not rewritten"
[ -s "$data/Whisper-LICENSE.txt" ] || fail "no licence file beside the model"
[ "$(engineFolders)" = 0 ] || fail "an engine folder was left behind"

step "the phone's recording comes back as its words"
clickButton 1
waitFor 10 captionIs 1 "Hide code" || fail "the code was not shown"
waitFor 10 codeShown || fail "no readable QR code on the screen within 10 s of 'Hide code'"
payload=$code
[[ $payload == "$address|"* ]] || fail "unexpected payload '$payload'"
ask() { "$phone" "$payload" --host 127.0.0.1 --lang en "$@"; }
reply=$(ask status) || fail "status: $reply"
[[ $reply == *'"whisper":"1"'* ]] || fail "status reply: $reply"
# phrase CASE INDEX FEWEST MOST: as tests/speech/words.sh draws it.
phrase() { python3 "$root/tests/speech/phrases.py" en "$1" "$2" "$3" "$4" | sed -n "$2p"; }
# hears EXPECTED SPEECH-ARGS...: a recording made by tests/e2e/lib/speech.py comes back as EXPECTED.
hears() {
  local expected=$1
  shift
  python3 "$root/tests/e2e/lib/speech.py" "$work/words.wav" "$@" >/dev/null || fail "no recording of '$expected'"
  reply=$(ask --speech-lang en audio "$work/words.wav") || fail "audio of '$expected': $reply"
  [ "$reply" = "{\"text\":\"$expected\"}" ] || fail "audio of '$expected' came back as $reply"
}
hears "good morning team" --seconds 3 --at 0.3 "good morning team"
echo "   reply: $reply"

step "lengths: a word in the last 0.05 s of 1 s; 120 s whose last word ends 0.02 s before its end"
hears "yes" --seconds 1.0 --end 0.98 "yes"
# Clipping the last 0.3 s turns this into "hello world one two", a cut at 60 s into "... one to".
hears "hello world one two note" --seconds 120 --at 0.3 "hello world" --at 59.6 "one two" --crosses 60 \
  --end 119.98 note

step "words across 30 s and 60 s: the host engine's own transcript of the same samples"
# The phrases are tests/speech/words.sh's for its 60.1-s case, drawn from the whole vocabulary;
# the model misses some of their words, so the reference is what the engine itself makes of them.
for i in 1 2; do
  a=$(phrase "start-$i" 1 2 3) b=$(phrase "across-$i" 1 2 2) e=$(phrase "last-$i" 1 1 3)
  python3 "$root/tests/e2e/lib/speech.py" "$work/across.wav" --seconds 60.1 --at 0.3 "$a" --at 29.6 "$b" \
    --end 60.05 "$e" --crosses 30 --crosses 60 >/dev/null || fail "no recording of '$a $b $e'"
  own=$({ printf '\0'; tail -c +45 "$work/across.wav"; } | "$hostEngine" "$root/tools/speech/ggml-speech.bin" en 2>/dev/null |
    sed -e 's/^ *//' -e 's/ *$//') || fail "the host engine failed on '$a $b $e'"
  reply=$(ask --speech-lang en audio "$work/across.wav") || fail "audio of '$a $b $e': $reply"
  [ "$reply" = "{\"text\":\"$own\"}" ] || fail "'$a $b $e' came back as $reply, the host engine's '$own'"
  echo "   '$a $b $e': $reply"
done

step "Mandarin: Simplified script for zh-CN, and for zh-Hant what the system's conversion gives"
# Wine's conversion returns its input, so zh-Hant also reads Simplified here; the Traditional
# characters are the host test's to check, with a stand-in of the conversion.
python3 "$root/tests/e2e/lib/speech.py" "$work/words.wav" --seconds 3 --voice cmn --at 0.3 "谢谢电话" >/dev/null ||
  fail "no Mandarin recording"
for lang in zh-CN zh-Hant; do
  reply=$(ask --speech-lang zh --lang "$lang" audio "$work/words.wav") || fail "Mandarin audio ($lang): $reply"
  [ "$reply" = '{"text":"谢谢电话"}' ] || fail "Mandarin ($lang) came back as $reply"
done

step "say: espeak-ng's speech comes back as its words, Mandarin in Simplified script; it needs espeak-ng"
sayStarted=$SECONDS
said=$(ask say "five six seven" 2>"$work/say.err") || fail "say: $(cat "$work/say.err")"
[ "$said" = "five six seven" ] || fail "say printed '$said'"
echo "   transcript after $((SECONDS - sayStarted)) s: $said"
said=$(ask --speech-lang zh say "今天晚上" 2>"$work/say.err") || fail "say in Mandarin: $(cat "$work/say.err")"
[ "$said" = "今天晚上" ] || fail "say in Mandarin printed '$said'"
status=0
PATH=/nonexistent ask say "Hello" 2>"$work/say.err" || status=$?
[ "$status" = 2 ] && grep -q "espeak-ng is not installed" "$work/say.err" \
  || fail "say without espeak-ng: status $status, $(cat "$work/say.err")"

step "dictate while the receiver's own window has the focus: begin is refused, nothing is typed"
status=0
out=$(ask dictate "never typed" 2>"$work/dictate.err") || status=$?
[ "$status" = 3 ] && [ "$out" = '{"error":"Focus a regular input field"}' ] \
  || fail "dictate: status $status, printed '$out', $(cat "$work/dictate.err")"

step "begin, then audio, then text with the transcript: the spoken words are typed into Notepad"
wine notepad >/dev/null 2>&1 &
notepad=$!
wine_desktop_track "$notepad"
waitFor 60 notepadShown || fail "Notepad did not start"
probe front Notepad
waitFor 10 notepadFocused || fail "Notepad's text box did not get the focus"
reply=$(ask begin) || fail "begin: $reply"
token=$(sed -n 's/.*"token":"\([0-9a-f]\{32\}\)".*/\1/p' <<<"$reply")
[ -n "$token" ] || fail "begin returned no token: $reply"
hears "delete the note" --seconds 3 --at 0.3 "delete the note"
transcript=$(sed -n 's/^{"text":"\(.*\)"}$/\1/p' <<<"$reply")
reply=$(ask --token "$token" --target notepad text "$transcript") || fail "text: $reply"
[ "$reply" = '{"app":"notepad"}' ] || fail "text was refused: $reply"
waitFor 10 notepadHolds "delete the note" || fail "Notepad holds '$(notepadText)'"
kill "$notepad" 2>/dev/null || true
waitFor 10 exited "$notepad" || fail "Notepad did not end"

step "the tray menu's exit ends the program and removes every engine folder"
probe post TallowickMobile 0x8047 $(((400 << 16) | 400)) 0x7B
waitFor 10 menuShown || fail "no tray menu shown within 10 s"
xdotool key x
waitFor 60 exited "$receiver" || fail "the program did not end"
[ "$(engineFolders)" = 0 ] || fail "an engine folder was left behind"

step "with the fixture model chosen, pausing from the window during a transcription drops the transcript"
printf ggml-tiny.bin >"$data/whisper-model.txt"
wine "$exe" >/dev/null 2>&1 &
receiver=$!
wine_desktop_track "$receiver"
waitFor 600 captionIs 5 "Manage models…" || fail "the fixture model was not ready after a restart"
ask --speech-lang en audio "$work/speech.wav" >"$work/reply" 2>&1 &
asking=$!
wine_desktop_track "$asking"
waitFor 120 captionIs 5 "Transcribing…" || fail "the model button never showed the transcription"
clickButton 2
waitFor 10 captionIs 2 "Resume input" || fail "not paused"
wait "$asking" || fail "the paused transcription got no reply: $(cat "$work/reply")"
grep -q '"error":"Paused or revoked"' "$work/reply" || fail "the transcript was not dropped: $(cat "$work/reply")"
waitFor 60 captionIs 5 "Manage models…" || fail "the model did not return to ready"
clickButton 2
waitFor 10 captionIs 2 "Pause input" || fail "not resumed"

step "the end of the session cancels a running transcription and removes its engine folder"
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
