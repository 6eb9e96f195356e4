#!/usr/bin/env bash
# The real tallowick.exe under a flood: good requests from the phone mixed with silent peers,
# random bytes, wrong keys, replays and connections closed at once (half of them with a reset),
# then one address holding every slot and sixteen largest frames, in a network namespace of its
# own with Xvfb, a private Wine prefix and Notepad to type into. tallowick-flood drives it and
# reads the receiver's private bytes, handles and threads through win-probe.
#
#   bench/flood/flood.sh [tallowick-flood options]   default: a short run (--seconds 45)
#
# tests/e2e/flood.sh is the short run; bench/flood/run.sh the 30-minute soak.
# Checks: every good request that found a free slot was answered, no hostile one was, a good
# request is answered after the flood, and a second start only wakes the first (no second
# window). The figures are printed, not checked. Needs root (ip netns).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_name=flood
source "$root/tests/e2e/lib/preamble.sh"
# TALLOWICK_FLOOD_EXE floods another build of the receiver (to set two builds side by side).
exe=${TALLOWICK_FLOOD_EXE:-$exe}
flood=$root/build/host/tools/flood/tallowick-flood
address=10.77.0.2

floodArgs=(--seconds 45 --lockout-seconds 22 "$@")
seconds=45
for ((i = 0; i < ${#floodArgs[@]} - 1; i++)); do
  [ "${floodArgs[i]}" != --seconds ] || seconds=${floodArgs[i + 1]}
done

# ---------------------------------------------------------------- outside the namespace
if ! e2e_namespace_inside; then
  e2e_require_built "$exe" "$probeExe" "$typingProbe" "$flood"
  e2e_require_root
fi
enter_namespace "tallowick-flood-$$" --timeout $((seconds + 900)) -- "$@"

# ---------------------------------------------------------------- inside the namespace
make_veth "$address"
e2e_work flood
export LANG=en_US.UTF-8 LC_ALL=
wine_desktop_start "$work" 1280x1024x24

step "start the receiver and read its pairing code"
wine "$exe" >/dev/null 2>&1 &
receiver=$!
wine_desktop_track "$receiver"
waitFor 60 visibleIs 1 || fail "the window did not appear within 60 s"
waitFor 20 captionIs 1 "Show QR code" || fail "button 1 reads '$(probe caption TallowickMobile 1)' after 20 s"
clickButton 1
waitFor 10 captionIs 1 "Hide code" || fail "the button did not read 'Hide code' within 10 s"
waitFor 10 codeShown || fail "no QR code could be read from the screen within 10 s"
payload=$code
[[ $payload == "$address|"* ]] || fail "unexpected payload '$payload'"

step "Notepad takes the typing"
wine notepad >/dev/null 2>&1 &
wine_desktop_track $!
waitFor 60 notepadShown || fail "no Notepad window within 60 s"
probe move Notepad 640 0
probe front Notepad
waitFor 10 notepadFocused || fail "Notepad's text box did not get the focus within 10 s"

step "flood (${floodArgs[*]})"
missed=()
status=0
"$flood" "$payload" --host 127.0.0.1 --probe "wine '$probeExe' resources TallowickMobile" "${floodArgs[@]}" \
  | tee "$work/flood.out" || status=$?
[ "$status" = 0 ] || missed+=("tallowick-flood exited $status: the functional goals were missed")
# The namespace is the flood's own, so its counters are this run's: a handshake dropped from a
# full accept queue waits for the phone's retransmission (1 s, then 3, 7 ...).
nstat -az TcpExtListenOverflows TcpExtListenDrops 2>/dev/null |
  awk '/^TcpExt/ { printf "%s%s %s", n++ ? ", " : "the receiver'"'"'s accept queue: ", $1, $2 } END { if (n) print "" }'

# Also after a missed goal: a listener that died releases the port, and a second start then
# opens a second window.
step "a second start wakes the first and ends"
wine "$exe" >/dev/null 2>&1 &
second=$!
wine_desktop_track "$second"
if ! waitFor 30 exited "$second"; then missed+=("the second start did not end"); fi
windows=$(probe count TallowickMobile)
[ "$windows" = 1 ] || missed+=("$windows windows after a second start")
! exited "$receiver" || missed+=("the receiver ended")

[ ${#missed[@]} = 0 ] || fail "$(printf '%s; ' "${missed[@]}")"
echo "flood: all checks passed"
