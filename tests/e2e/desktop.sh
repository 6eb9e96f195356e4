#!/usr/bin/env bash
# The desktop program end to end: the real tallowick.exe under Wine and Xvfb, in a network
# namespace of its own whose veth end holds 10.77.0.2, with Wine's Notepad as the application
# typed into and tallowick-phone as the phone (always on 127.0.0.1 inside the namespace).
#
#   tests/e2e/desktop.sh                     run the checks
#   tests/e2e/desktop.sh --screenshots DIR   also save window screenshots into DIR
#
# Needs root (ip netns). Cleans up the namespace, Xvfb and the wineserver on every way out.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_name="desktop e2e"
source "$root/tests/e2e/lib/preamble.sh"
address=10.77.0.2
port=39681

shots=
if [ "${1:-}" = --screenshots ]; then shots=$(mkdir -p "$2" && cd "$2" && pwd); shift 2; fi

# ---------------------------------------------------------------- outside the namespace
if ! e2e_namespace_inside; then
  e2e_require_built "$exe" "$probeExe" "$typingProbe" "$phone" "$windowsTests"
  e2e_require_root
fi
enter_namespace "tallowick-desktop-$$" --timeout 600 -- ${shots:+--screenshots "$shots"}

# ---------------------------------------------------------------- inside the namespace
make_veth "$address"

e2e_work e2e-desktop
export LANG=en_US.UTF-8 LC_ALL=
wine_desktop_start "$work" 1280x1024x24
if [ -n "$shots" ]; then
  # Screenshots draw "Segoe UI" in Liberation Sans, whose widths are nearer to it than Wine's
  # fallback. The checks themselves keep the wider fallback.
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Segoe UI' /t REG_SZ /d 'Liberation Sans' /f \
    >/dev/null 2>&1
  wineserver -w
fi

codeHidden() { local c; c=$(probe caption TallowickMobile 1); [ "$c" = "Pair another phone" ] || [ "$c" = "Show QR code" ]; }
boxShown() { probe box "Tallowick Mobile" >/dev/null; }
# Connections that the receiver closed linger in TIME_WAIT; only a listener makes the port busy.
bindPort='import socket,sys; s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(("0.0.0.0", int(sys.argv[1]))); s.listen()'
portFree() { python3 -c "$bindPort" "$port" 2>/dev/null; }
fileChanged() { [ "$(md5sum < "$1")" != "$2" ]; }
# Focuses the main window by clicking its header, so that keys go to it.
focusWindow() {
  local l t r b
  read -r l t r b < <(probe rect TallowickMobile)
  xdotool mousemove $((l + 300)) $((t + 60)) click 1
}
windowShot() { # NAME: the window's client area from a screenshot of the whole screen
  local l t r b
  read -r l t r b < <(probe client TallowickMobile)
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "$((r - l))x$((b - t))+$l+$t" +repage "$work/$1.png"
  [ -z "$shots" ] || cp "$work/$1.png" "$shots/$1.png"
}
rssSettled() { # the resident memory reads as it did at the last call
  local now
  now=$(awk '/VmRSS/ {print $2}' "/proc/$receiver/status" 2>/dev/null)
  [ -n "$now" ] && [ "$now" = "${lastRss:-}" ] && return 0
  lastRss=$now
  return 1
}
phoneAsk() { "$phone" "$@" --host 127.0.0.1 2>&1; }
startReceiver() { # [VARIABLE=VALUE...] for the receiver's environment
  env "$@" wine "$exe" >/dev/null 2>&1 &
  receiver=$!
  wine_desktop_track "$receiver"
}

step "start-up shows the window"
started=$(date +%s%N)
startReceiver
waitFor 60 visibleIs 1 || fail "the window did not appear"
shownAfter=$((($(date +%s%N) - started) / 1000000))
waitFor 20 captionIs 1 "Show QR code" || fail "button 1 reads '$(probe caption TallowickMobile 1)'"
waitFor 30 challenged "$port" || fail "no challenge on port $port within 30 s: the listener did not start"
waitSettled 10 || fail "the window's picture still changed after 10 s"
# Idle: the start has ended and the resident memory no longer moves.
waitFor 10 rssSettled || fail "the resident memory still changed after 10 s (last $lastRss kB)"
rssKb=$(awk '/VmRSS/ {print $2}' "/proc/$receiver/status" 2>/dev/null || echo "?")
echo "   window shown after ${shownAfter} ms; idle resident memory ${rssKb} kB"
windowShot listening
pairingFile=$(find "$WINEPREFIX/drive_c/users" -path '*TallowickMobile/pairing' | head -n1)
[ -s "$pairingFile" ] || fail "no pairing file"
[ "$(stat -c %s "$pairingFile")" -ne 32 ] || fail "the pairing file holds raw key bytes"

step "Show QR code shows the pairing payload"
clickButton 1
waitFor 10 captionIs 1 "Hide code" || fail "the code was not shown"
waitFor 10 codeShown || fail "no readable QR code on the screen within 10 s of 'Hide code'"
payload=$code
windowShot code
[[ $payload =~ ^([0-9.]+)\|([A-Za-z0-9+/]{43}=)$ ]] || fail "unexpected payload '$payload'"
[ "${BASH_REMATCH[1]}" = "$address" ] || fail "payload address ${BASH_REMATCH[1]}"

step "Esc hides the code and keeps the window"
focusWindow
xdotool key Escape
waitFor 10 captionIs 1 "Show QR code" || fail "Esc did not hide the code"
visibleIs 1 || fail "Esc with the code shown hid the window"

step "the phone types into Notepad and the card turns to Connected"
wine notepad >/dev/null 2>&1 &
wine_desktop_track $!
waitFor 60 bash -c "[ \"\$(wine '$probeExe' count Notepad 2>/dev/null | tr -d '\r')\" -ge 1 ]" || fail "no Notepad"
probe move Notepad 640 0  # beside the receiver's window, so clicks on it land there
probe front Notepad
waitFor 10 notepadFocused || fail "Notepad's text box did not get the focus within 10 s"
reply=$(phoneAsk "$payload" begin) || fail "begin: $reply"
token=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["token"])' "$reply") || fail "begin reply: $reply"
reply=$(phoneAsk "$payload" --token "$token" text "Hello from the phone") || fail "text: $reply"
waitFor 10 bash -c "[ \"\$(wine '$probeExe' edit Notepad 2>/dev/null | tr -d '\r')\" = 'Hello from the phone' ]" \
  || fail "Notepad holds '$(probe edit Notepad)'"
waitFor 10 captionIs 1 "Pair another phone" || fail "the card did not turn to Connected"
windowShot connected

step "Pause input refuses requests"
clickButton 2
waitFor 10 captionIs 2 "Resume input" || fail "not paused"
windowShot paused
reply=$(phoneAsk "$payload" status) || true
[[ $reply == *'"error":"Paused or revoked"'* ]] || fail "paused reply: $reply"
clickButton 2
waitFor 10 captionIs 2 "Pause input" || fail "not resumed"

step "Revoke all pairings makes the old key fail and a new code work"
oldKeyFile=$(md5sum < "$pairingFile")
clickButton 3
waitFor 10 boxShown || fail "no revoke question"
[[ $(probe box "Tallowick Mobile") == "Revoke all phones?"* ]] || fail "question: $(probe box "Tallowick Mobile")"
probe press "Tallowick Mobile" 6
waitFor 10 bash -c "! wine '$probeExe' box 'Tallowick Mobile' >/dev/null 2>&1" || fail "the question stayed"
waitFor 30 fileChanged "$pairingFile" "$oldKeyFile" || fail "the pairing file was not replaced"
if probe box "Tallowick Mobile" >/dev/null; then fail "after Yes: $(probe box "Tallowick Mobile")"; fi
if reply=$(phoneAsk "$payload" status); then fail "the old key still works: $reply"; fi
clickButton 1
waitFor 10 captionIs 1 "Hide code" || fail "the new code was not shown"
waitFor 10 codeShown || fail "no readable new QR code on the screen within 10 s of 'Hide code'"
newPayload=$code
[[ $newPayload == "$address|"* && $newPayload != "$payload" ]] || fail "new payload '$newPayload'"
reply=$(phoneAsk "$newPayload" status) || fail "new key: $reply"
[[ $reply != *'"error"'* ]] || fail "new key refused: $reply"

step "Esc hides the code, then the window into the tray"
# The new key's request makes the phone connected, which hides the code: show it again.
waitFor 10 captionIs 1 "Pair another phone" || fail "the new key's request did not connect"
clickButton 1
waitFor 10 captionIs 1 "Hide code" || fail "the code was not shown again"
focusWindow
xdotool key Escape
waitFor 10 codeHidden || fail "Esc did not hide the code"
visibleIs 1 || fail "Esc with the code shown hid the window"
focusWindow
xdotool key Escape
waitFor 10 visibleIs 0 || fail "Esc did not hide the window"

step "peers that reset before they are accepted do not stop the listener"
python3 -c 'import socket,struct,sys
for _ in range(200):
    try:
        s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
    except OSError:
        continue  # the listener is gone: the phone below says so
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    s.close()' "$port"
reply=$(phoneAsk "$newPayload" status) || fail "after the resets: $reply"
[[ $reply != *'"error"'* ]] || fail "after the resets: $reply"

step "a second start wakes the first and ends"
WINEDEBUG=err+all wine "$exe" >"$work/second.log" 2>&1 &
second=$!
wine_desktop_track "$second"
waitFor 30 exited "$second" || fail "the second start did not end"
wait "$second" && secondStatus=0 || secondStatus=$?
waitFor 20 visibleIs 1 || fail "the first window was not restored ($(probe count TallowickMobile) windows, second exit $secondStatus: $(tail -5 "$work/second.log"))"
[ "$(probe count TallowickMobile)" = 1 ] || fail "a second window exists"

step "the tray menu's exit ends the program with status 0 while requests are in flight, and frees the port"
# Silent peers hold slots inside the channel and phones keep asking while the program ends.
# The peers write their file once each holds a slot, then stay silent until the program ends.
python3 -c 'import socket,sys,time
peers = [socket.create_connection(("127.0.0.1", int(sys.argv[1]))) for _ in range(8)]
for p in peers: p.recv(32)
open(sys.argv[2], "w").close()
time.sleep(60)' "$port" "$work/peers" &
wine_desktop_track $!
# Each phone adds a line to its file for every request that has ended.
asking=()
for n in 1 2 3 4; do
  (while :; do "$phone" "$newPayload" --host 127.0.0.1 status >/dev/null 2>&1 || true; echo >>"$work/asked-$n"; done) &
  asking+=($!)
  wine_desktop_track $!
done
everyPhoneAsked() { local n; for n in 1 2 3 4; do [ -s "$work/asked-$n" ] || return 1; done; }
waitFor 30 test -e "$work/peers" || fail "the 8 silent peers did not all get a challenge within 30 s"
waitFor 30 everyPhoneAsked || fail "not every asking phone had an answer within 30 s"
openTrayMenu || fail "no tray menu shown within 10 s"
read -r l t r b < <(probe rect '#32768')
xdotool mousemove $((l + 30)) $((b - 8)) click 1  # the last item: exit
waitFor 30 exited "$receiver" || fail "the program did not end"
wait "$receiver" && exitStatus=0 || exitStatus=$?
kill "${asking[@]}" 2>/dev/null || true
[ "$exitStatus" = 0 ] || fail "the program ended with status $exitStatus"
waitFor 10 portFree || fail "port $port still taken"

step "with the port held by another program the error box appears and the process ends"
python3 -c "$bindPort"'
open(sys.argv[2], "w").close()
import time; time.sleep(120)  # holds the port until this step ends it' "$port" "$work/held" &
holder=$!
wine_desktop_track "$holder"
waitFor 10 test -e "$work/held" || fail "the port could not be held"
startReceiver
waitFor 30 boxShown || fail "no error box"
[ "$(probe box "Tallowick Mobile")" = "Port busy. Already running?" ] || fail "box: $(probe box "Tallowick Mobile")"
[ "$(probe count TallowickMobile)" = 0 ] || fail "a window was created"
probe press "Tallowick Mobile" 2 || probe press "Tallowick Mobile" 1
waitFor 20 exited "$receiver" || fail "the process did not end"
kill "$holder" 2>/dev/null || true

step "the window's Win32 tests on this display"
wine "$windowsTests" --gtest_filter='windowFixture.*:keyboardFixture.*:trayFixture.*:singleInstance.*' \
  --gtest_brief=1 2>/dev/null | tr -d '\r' | tail -n 3 || fail "window tests"

if [ -n "$shots" ]; then
  step "screenshots in every language"
  # Wine takes the UI language from the C library's locale, so each is built into a private
  # folder (the machine's own locales are left alone).
  mkdir -p "$work/locale"
  sheet=()
  for lang in en_US zh_CN zh_TW ja_JP ko_KR es_ES pt_BR fr_FR de_DE ru_RU; do
    localedef -i "$lang" -f UTF-8 "$work/locale/$lang.UTF-8" 2>/dev/null || fail "cannot build the $lang locale"
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    startReceiver LOCPATH="$work/locale" LC_ALL="$lang.UTF-8"
    waitFor 60 visibleIs 1 || fail "no window in $lang"
    waitSettled 10 || fail "the window's picture in $lang still changed after 10 s"
    windowShot "window-$lang"
    sheet+=(-label "$lang" "$work/window-$lang.png")
  done
  montage "${sheet[@]}" -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -pointsize 16 -tile 5x2 \
    -geometry +6+6 "$shots/languages.png"
  for lang in en_US zh_CN zh_TW ja_JP ko_KR es_ES pt_BR fr_FR de_DE ru_RU; do rm -f "$shots/window-$lang.png"; done
fi

echo "desktop e2e: all checks passed (window after ${shownAfter} ms, idle RSS ${rssKb} kB)"
