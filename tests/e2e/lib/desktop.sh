# Sourced by end-to-end tests and benchmarks that drive the receiver's window under Wine (after
# scripts/wine-desktop); the caller sets probeExe to win-probe.exe, and typingProbe to
# typing-probe.exe for the Notepad checks.
#   step TEXT                     prints the step under way
#   probe ARGS...                 win-probe's answer, without carriage returns
#   waitFor SECONDS COMMAND...    polls until COMMAND succeeds; fails after SECONDS, saying what
#                                 it waited for
#   captionIs BUTTON TEXT         the main window's button BUTTON reads TEXT
#   visibleIs 0|1                 the main window is hidden (0) or shown (1)
#   exited PID                    the process PID has ended
#   answers                       the main window's thread has answered a message: it is back in
#                                 its message loop, done with what the last input started
#   challenged PORT               a connection to 127.0.0.1:PORT gets the receiver's challenge: its
#                                 listener runs, the last step of its start
#   menuShown                     a popup menu is on the screen (its tracking loop takes keys)
#   openTrayMenu                  opens the tray icon's menu as a right click on the icon does;
#                                 fails when it is not shown within 10 s
#   screenSettled                 the screen is the same as at the last call
#   waitSettled SECONDS           waits until two screenshots in a row are the same (painting ended)
#   codeShown                     the window's QR code reads back from the screen; its payload in $code
#   clickButton BUTTON            clicks the middle of the main window's button BUTTON
#   notepadShown                  a Notepad window is open
#   notepadFocused                Notepad's text box has the focus
#   notepadText                   what Notepad's text box holds
#   notepadHolds TEXT             Notepad's text box holds exactly TEXT

step() { echo "-- $*"; }
probe() { wine "$probeExe" "$@" 2>/dev/null | tr -d '\r'; }

waitFor() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || { echo "   waited $limit s for: $*" >&2; return 1; }
    sleep 0.2
  done
}

captionIs() { [ "$(probe caption TallowickMobile "$1")" = "$2" ]; }
visibleIs() { [ "$(probe visible TallowickMobile)" = "$1" ]; }
exited() { ! kill -0 "$1" 2>/dev/null; }
answers() { probe answers TallowickMobile >/dev/null; }
challenged() {
  python3 -c 'import socket,sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=2)
sys.exit(0 if s.recv(32) else 1)' "$1" 2>/dev/null
}
menuShown() { [ "$(probe visible '#32768')" = 1 ]; }
# The tray icon's callback message (WM_APP + 0x47) with WM_CONTEXTMENU, at a point on the screen.
openTrayMenu() {
  probe post TallowickMobile 0x8047 $(((400 << 16) | 400)) 0x7B
  waitFor 10 menuShown
}

screenSettled() {
  local now
  now=$(import -window root rgb:- 2>/dev/null | md5sum)
  [ "$now" = "${lastScreen:-}" ] && return 0
  lastScreen=$now
  return 1
}
waitSettled() { lastScreen=; waitFor "$1" screenSettled; }

codeShown() {
  import -window root "$wine_desktop_work/code.png"
  code=$(zbarimg -q --raw "$wine_desktop_work/code.png" 2>/dev/null | head -n1)
  [ -n "$code" ]
}

clickButton() {
  local l t r b
  read -r l t r b < <(probe rect TallowickMobile "$1")
  xdotool mousemove $(((l + r) / 2)) $(((t + b) / 2)) click 1
}

notepadShown() { [ "$(probe count Notepad)" -ge 1 ] 2>/dev/null; }
notepadFocused() { [ "$(wine "$typingProbe" focus 2>/dev/null | tr -d '\r')" = "1 notepad" ]; }
notepadText() { wine "$typingProbe" read Notepad 2>/dev/null; }
notepadHolds() { [ "$(notepadText)" = "$1" ]; }
