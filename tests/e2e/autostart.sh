#!/usr/bin/env bash
# Start with Windows end to end: the real tallowick.exe under Wine and Xvfb, in a network
# namespace of its own. The tray menu's "Start with Windows" stores the per-user Run value (read
# back with `reg query`); a start with that value's command line shows the tray icon and listens
# without showing the window, and a second start still shows it; a value naming another path is
# replaced by this program's; and choosing the item again removes the value.
# Needs root (ip netns). Cleans up the namespace, Xvfb and the wineserver on every way out.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_name="autostart e2e"
source "$root/tests/e2e/lib/preamble.sh"
port=39681

if ! e2e_namespace_inside; then
  e2e_require_built "$exe" "$probeExe"
  e2e_require_root
fi
enter_namespace "tallowick-autostart-$$" --timeout 300

make_veth 10.77.0.2
e2e_work e2e-autostart
export LANG=en_US.UTF-8 LC_ALL=
wine_desktop_start "$work"

runKey='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
runValue() { wine reg query "$runKey" /v TallowickMobile 2>/dev/null | tr -d '\r' | sed -nE 's/^ *TallowickMobile +REG_SZ +//p'; }
runValueIs() { [ "$(runValue)" = "$1" ]; }
bindPort='import socket,sys; s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(("0.0.0.0", int(sys.argv[1]))); s.listen()'
listening() { ! python3 -c "$bindPort" "$port" 2>/dev/null; }
trayIs() { [ "$(probe tray TallowickMobile)" = "$1" ]; }
startReceiver() {
  wine "$exe" "$@" >/dev/null 2>&1 &
  receiver=$!
  wine_desktop_track "$receiver"
}
# Opens the tray menu and clicks one of its items: "start" (Start with Windows) or "exit". Under
# Wine the items are 17 pixels apart and the separator between the two takes 9.
chooseTrayItem() {
  openTrayMenu || fail "no tray menu shown within 10 s"
  local l t r b
  read -r l t r b < <(probe rect '#32768')
  case $1 in
    exit) xdotool mousemove $((l + 30)) $((b - 8)) click 1 ;;
    start) xdotool mousemove $((l + 30)) $((b - 34)) click 1 ;;
  esac
  waitFor 10 bash -c "! wine '$probeExe' rect '#32768' >/dev/null 2>&1" || fail "the menu stayed open"
}

expected="\"$(winepath -w "$exe" 2>/dev/null | tr -d '\r')\" --background"

step "choosing Start with Windows stores this program's path with --background"
startReceiver
waitFor 60 visibleIs 1 || fail "the window did not appear"
[ -z "$(runValue)" ] || fail "a Run value before the choice: $(runValue)"
chooseTrayItem start
waitFor 10 runValueIs "$expected" || fail "Run value '$(runValue)', expected '$expected'"
echo "   $runKey TallowickMobile = $(runValue)"
chooseTrayItem exit
waitFor 30 exited "$receiver" || fail "the program did not end"

step "started with --background: tray icon and listener, no window shown"
startReceiver --background
waitFor 60 trayIs 1 || fail "no tray icon"
waitFor 30 listening || fail "nothing listens on port $port"
[ "$(probe count TallowickMobile)" = 1 ] || fail "$(probe count TallowickMobile) main windows"
waitFor 30 challenged "$port" || fail "no challenge on port $port within 30 s: the start did not end"
visibleIs 0 || fail "the window was shown"

step "a second start shows the window of the background start"
wine "$exe" >/dev/null 2>&1 &
second=$!
wine_desktop_track "$second"
waitFor 30 exited "$second" || fail "the second start did not end"
waitFor 20 visibleIs 1 || fail "the window was not shown"

step "a value that names another path is replaced by this program's"
wine reg add "$runKey" /v TallowickMobile /t REG_SZ /d '"C:\Old place\tallowick.exe" --background' /f >/dev/null 2>&1
runValueIs '"C:\Old place\tallowick.exe" --background' || fail "reg add: '$(runValue)'"
chooseTrayItem start
waitFor 10 runValueIs "$expected" || fail "Run value '$(runValue)' after choosing over another path"

step "choosing it again removes the value"
chooseTrayItem start
waitFor 10 bash -c "! wine reg query '$runKey' /v TallowickMobile >/dev/null 2>&1" || fail "the value stayed: '$(runValue)'"
chooseTrayItem exit
waitFor 30 exited "$receiver" || fail "the program did not end"

echo "autostart e2e: all checks passed"
