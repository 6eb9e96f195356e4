#!/usr/bin/env bash
# Typing into a real application under Wine: the receiver's focus capture and keyboard injection
# against Wine's Notepad and a window with a password box, on a private Xvfb display and a fresh
# Wine prefix. Needs the Windows build (bash scripts/build windows).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
probe=$root/build/windows/tools/typing-probe/typing-probe.exe
[ -f "$probe" ] || { echo "typing-probe.exe missing: build the windows target first" >&2; exit 1; }

source "$root/scripts/wine-desktop"
wine_desktop_start "$(mktemp -d "$root/build/e2e-typing.XXXXXX")"

fail() { echo "FAIL: $*" >&2; exit 1; }

probe() { wine "$probe" "$@"; }
hex() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }

# Polls `command...` until its output equals `expected` (input is delivered asynchronously).
await_output() { # expected seconds command...
  local expected=$1 seconds=$2 got=
  shift 2
  local deadline=$((SECONDS + seconds))
  while [ $SECONDS -lt $deadline ]; do
    got=$("$@" 2>/dev/null || true)
    [ "$got" = "$expected" ] && return 0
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

wine "$probe" window password 120 >/dev/null 2>&1 &
wine_desktop_track $!
window=$(xdotool search --sync --name "Typing probe" | head -1)
await_output "0 " 30 probe focus || fail "a focused password box counts as a regular field"
probe type "$(hex "secret")" && fail "text was typed into a password box"
# The user clicks into the plain box of the same window: now it is a regular field.
xdotool mousemove --window "$window" 50 22 click 1
await_output "1 typing-probe" 30 probe focus || fail "the plain edit box of the probe window is not regular"
echo "ok: a password box is never typed into; the plain box next to it is regular"

echo "typing e2e passed"
