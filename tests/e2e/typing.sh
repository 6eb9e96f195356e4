#!/usr/bin/env bash
# Typing into a real application under Wine: the receiver's focus capture and keyboard injection
# against Wine's Notepad and a window with a password box, then the whole road of a dictated text:
# tallowick-phone on the host sends "begin" and "text" over the channel to typing-serve.exe
# (the channel with the real handler) on 127.0.0.1. A private Xvfb display and a fresh Wine
# prefix. Needs the host and Windows builds (bash scripts/build host windows).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_name="typing e2e"
source "$root/tests/e2e/lib/preamble.sh"
probe=$typingProbe
serve=$root/build/windows/tools/typing-serve/typing-serve.exe
e2e_require_built "$probe" "$serve" "$phone"

e2e_work e2e-typing
wine_desktop_start "$work"

probe() { wine "$probe" "$@"; }
hex() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }

# Polls `command...` until its output equals `expected` (input is delivered asynchronously).
await_output() { # expected seconds command...
  local expected=$1 seconds=$2 got=
  shift 2
  local deadline=$((SECONDS + seconds))
  while [ $SECONDS -lt $deadline ]; do
    if got=$("$@" 2>/dev/null) && [ "$got" = "$expected" ]; then return 0; fi
    sleep 0.3
  done
  echo "expected: $(printf '%s' "$expected" | od -c | head -5)" >&2
  echo "got:      $(printf '%s' "$got" | od -c | head -5)" >&2
  return 1
}

wine notepad >/dev/null 2>&1 &
wine_desktop_track $!
await_output "1 notepad" 60 probe focus || fail "Notepad's edit box is not the regular focus"
echo "ok: the focus is Notepad's edit box, named notepad"

text=$'Zeile eins\nTab\there: café, naïve, 中文汉字, 😀 end'
probe type "$(hex "$text")" || fail "typing was refused"
await_output "${text//$'\n'/$'\r\n'}" 30 probe read Notepad || fail "Notepad does not hold the typed text"
echo "ok: line break, tab, accents, CJK and an emoji read back from Notepad"

probe key CTRL+A || fail "the shortcut was refused"
probe type "$(hex "replaced")" || fail "typing after the shortcut was refused"
await_output "replaced" 30 probe read Notepad || fail "CTRL+A then text did not replace the text"
echo "ok: CTRL+A selected everything and the text replaced it"

probe key CTRL+NOPE && fail "an invalid shortcut was sent"
probe type "$(hex $'bell\a')" && fail "a control character was typed"
echo "ok: an invalid shortcut and a control character are refused"

# The phone's road: the channel with the real handler, typing into Notepad.
wine "$serve" 0 600 >"$wine_desktop_work/serve.out" 2>"$wine_desktop_work/serve.err" &
wine_desktop_track $!
for _ in $(seq 600); do
  grep -q '^payload ' "$wine_desktop_work/serve.out" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/^port \([0-9]*\).*/\1/p' "$wine_desktop_work/serve.out" | tr -d '\r')
payload=$(sed -n 's/^payload //p' "$wine_desktop_work/serve.out" | tr -d '\r')
[ -n "$port" ] && [ -n "$payload" ] || fail "typing-serve.exe printed no port and payload within 60 s"
ask() { "$phone" "$payload" --host 127.0.0.1 --port "$port" "$@"; }
token_of() { printf '%s' "$1" | sed -n 's/.*"token":"\([0-9a-f]\{32\}\)".*/\1/p'; }

probe key CTRL+A && probe key DELETE
await_output "" 30 probe read Notepad || fail "Notepad was not emptied"
reply=$(ask begin) || fail "begin got no reply"
token=$(token_of "$reply")
[ -n "$token" ] || fail "begin replied $reply"
dictated="Über das Telefon: 中文 ✓"
reply=$(ask --token "$token" text "$dictated") || fail "text got no reply"
[ "$reply" = '{"app":"notepad"}' ] || fail "text replied $reply"
await_output "$dictated" 30 probe read Notepad || fail "the dictated text did not appear in Notepad"
reply=$(ask --token "$token" text "twice")
[ "$reply" = '{"error":"Focus changed. Insert manually."}' ] || fail "a used token replied $reply"
echo "ok: begin and text from the phone typed into Notepad; the token is good once"

reply=$(ask begin)
token=$(token_of "$reply")
[ -n "$token" ] || fail "begin replied $reply"

wine "$probe" window password 120 >/dev/null 2>&1 &
wine_desktop_track $!
window=$(timeout 60 xdotool search --sync --name "Typing probe" | head -1) || fail "the probe window did not appear"
await_output "0 " 30 probe focus || fail "a focused password box counts as a regular field"
probe type "$(hex "secret")" && fail "text was typed into a password box"
reply=$(ask begin)
[ "$reply" = '{"error":"Focus a regular input field"}' ] || fail "begin on a password box replied $reply"
# The user clicks into the plain box of the same window: now it is a regular field.
xdotool mousemove --window "$window" 50 22 click 1
await_output "1 typing-probe" 30 probe focus || fail "the plain edit box of the probe window is not regular"
echo "ok: a password box is never typed into; the plain box next to it is regular"

# The user has clicked into another window since "begin": the phone's text is refused, untyped.
reply=$(ask --token "$token" text "never typed")
[ "$reply" = '{"error":"Focus changed. Insert manually."}' ] || fail "text after a focus change replied $reply"
# Keys arrive in the order they were sent: once a mark typed now has arrived, any that the
# refused text sent would have arrived before it.
probe type "$(hex "mark")" || fail "typing the mark was refused"
await_output "mark" 30 probe read TypingProbe || fail "text was typed into the other window"
[ "$(probe read Notepad)" = "$dictated" ] || fail "Notepad's text changed"
echo "ok: after the user clicked into another window the text is refused and nothing is typed"

echo "typing e2e passed"
