#!/usr/bin/env bash
# The model button and the model menu end to end, driven with xdotool: the real tallowick.exe
# and its test build tallowick-test.exe (whose catalog holds two entries with the fixture
# model's size and digest) under Wine and Xvfb, in a network namespace of its own.
#
#   tallowick.exe: the menu opens below the button's right edge; a cancelled import dialog
#     changes nothing; the menu in English and in Chinese.
#   tallowick-test.exe: the fixture model downloads from the mirror source (the mirror's host
#     name resolves to 127.0.0.1 inside the namespace, where nginx serves it); the exact fixture
#     file, imported through the open-file dialog under another name, becomes ready as the other
#     entry; "Use" switches back; "Remove" asks first and deletes only the current file; a wrong
#     file ends in "failed", and the model row reads the checksum failure (read back with OCR).
#
#   tests/e2e/model_menu.sh                     run the checks
#   tests/e2e/model_menu.sh --screenshots DIR   also save the open menu in English and Chinese
#
# Needs root (ip netns). Cleans up the namespace, nginx, Xvfb and the wineserver on every way out.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_name="model menu e2e"
source "$root/tests/e2e/lib/preamble.sh"
mirrorHost=hf-mirror.com
mirrorPath=/ggerganov/whisper.cpp/resolve/main

shots=
if [ "${1:-}" = --screenshots ]; then shots=$(mkdir -p "$2" && cd "$2" && pwd); shift 2; fi

# ---------------------------------------------------------------- outside the namespace
if ! e2e_namespace_inside; then
  e2e_require_built "$exe" "$testExe" "$probeExe" "$fixtures"
  e2e_require_tools tesseract
  e2e_require_root
fi
enter_namespace "tallowick-menu-$$" --hosts "127.0.0.1 localhost $mirrorHost" -- ${shots:+--screenshots "$shots"}

# ---------------------------------------------------------------- inside the namespace
# A private address, so that the window shows its usual listening card behind the menu.
make_veth 10.77.0.2
e2e_work e2e-model-menu
# Wine takes the UI language and the code page of command-line arguments from the C library's
# locale, so both locales are built into a private folder (the machine's own are left alone).
mkdir -p "$work/locale"
for l in en_US zh_CN; do
  localedef -i "$l" -f UTF-8 "$work/locale/$l.UTF-8" 2>/dev/null \
    || { echo "model menu e2e: cannot build the $l locale" >&2; rm -rf "$work"; exit 1; }
done
export LOCPATH=$work/locale LANG=en_US.UTF-8 LC_ALL=
unset HTTPS_PROXY https_proxy NO_PROXY no_proxy HTTP_PROXY http_proxy ALL_PROXY all_proxy
wine_desktop_start "$work"

caption() { probe caption TallowickMobile 5; }
menuCount() { probe count '#32768' || echo 0; }
submenuOpen() { [ "$(menuCount)" -ge 2 ]; }
menuClosed() { [ "$(menuCount)" -eq 0 ] || [ "$(probe visible '#32768')" = 0 ]; }
dialogOpen() { probe box "$1" >/dev/null; }
dialogClosed() { ! probe box "$1" >/dev/null; }
dialogFocusIs() { [ "$(probe focus "$1")" = "$2" ]; }  # TITLE CLASS
keys() { xdotool key --delay 150 "$@"; }

startReceiver() { # PROGRAM
  wine "$1" >/dev/null 2>&1 &
  receiver=$!
  wine_desktop_track "$receiver"
  waitFor 90 visibleIs 1 || fail "the window did not appear"
}
# The tray menu's exit command, so that the next start is a first instance again.
stopReceiver() {
  openTrayMenu || fail "no tray menu shown within 10 s"
  xdotool key x
  waitFor 30 exited "$receiver" || fail "the receiver did not end"
  waitFor 10 menuClosed || true
}
pressModelButton() {
  clickButton 5
  waitFor 10 menuShown || fail "the model menu was not shown within 10 s"
}
# The screen around the window and its open menus (the desktop behind them is black).
menuShot() { # NAME
  import -window root "$work/screen.png"
  convert "$work/screen.png" -trim +repage "$work/$1.png"
  [ -z "$shots" ] || cp "$work/$1.png" "$shots/$1.png"
}
# Menu keys: with nothing selected, Down selects the first item and Up the last; Right opens a
# download submenu on its first source ("Hugging Face"), where Up wraps round to "Import model…".
importThroughDialog() { # TITLE WINDOWS-PATH (the menu is open on the download submenu's entry)
  keys Right Up Return
  waitFor 20 dialogOpen "$1" || fail "no open-file dialog titled '$1'"
  # The dialog puts the focus into its file-name box as it opens.
  waitFor 10 dialogFocusIs "$1" Edit || fail "the file-name box of '$1' did not get the focus within 10 s (focus: '$(probe focus "$1")')"
  xdotool type --delay 20 "$2"
  xdotool key Return
}
# The text of the model row, read back from the screen (the row's text column, 96-DPI layout).
modelRowText() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -trim +repage -crop 284x78+24+378 +repage -colorspace Gray -resize 300% "$work/row.png"
  tesseract "$work/row.png" - --psm 6 2>/dev/null | tr '\n' ' '
}
dataFolder() { find "$WINEPREFIX/drive_c/users" -type d -name TallowickMobile | head -n1; }
record() { cat "$(dataFolder)/whisper-model.txt" 2>/dev/null || true; }
readyWith() { [ "$(record)" = "$1" ] && captionIs 5 "Manage models…"; }
noPartialFiles() { [ -z "$(find "$(dataFolder)" -name '*.part')" ]; }

# ================================================================ the product build
step "the model button opens the menu below its right edge"
startReceiver "$exe"
waitFor 30 captionIs 5 "Choose model…" || fail "button 5 reads '$(caption)'"
pressModelButton
read -r bl bt br bb < <(probe rect TallowickMobile 5)
read -r ml mt mr mb < <(probe rect '#32768')
[ "$mr" -eq "$br" ] && [ "$mt" -eq "$bb" ] || fail "menu at $ml $mt $mr $mb, button at $bl $bt $br $bb"
keys Down Right
waitFor 10 submenuOpen || fail "the download submenu did not open"
waitSettled 10 || fail "the open menus' picture still changed after 10 s"
menuShot model-menu-en
keys Escape Escape
waitFor 10 menuClosed || fail "the menu stayed open"
captionIs 5 "Choose model…" || fail "dismissing the menu changed the button"

step "a cancelled import dialog changes nothing"
pressModelButton
keys Down Right Up Return
baseDialog="Whisper Base · ggml-base.bin"
waitFor 20 dialogOpen "$baseDialog" || fail "no open-file dialog titled '$baseDialog'"
xdotool key Escape
waitFor 10 dialogClosed "$baseDialog" || fail "the dialog stayed open"
# The window handles the dialog's outcome before it takes the next message.
answers || fail "the window did not answer within 10 s of the dialog's closing"
captionIs 5 "Choose model…" || fail "a cancelled import changed the state to '$(caption)'"
[ -z "$(find "$(dataFolder)" -name 'ggml-*')" ] || fail "a cancelled import left a file"

step "the menu in Chinese"
stopReceiver
LANG=zh_CN.UTF-8 startReceiver "$exe"
waitFor 30 captionIs 5 "选择模型…" || fail "button 5 reads '$(caption)' in Chinese"
pressModelButton
keys Down Right
waitFor 10 submenuOpen || fail "the download submenu did not open"
waitSettled 10 || fail "the open menus' picture still changed after 10 s"
menuShot model-menu-zh
keys Escape Escape
waitFor 10 menuClosed || fail "the menu stayed open"
stopReceiver

# ================================================================ the test build
# The fixture model on the mirror, served by nginx on 127.0.0.1:443 as the mirror host.
www=$work/www
mkdir -p "$www$mirrorPath" "$work/tmp"
"$fixtures" model "$work/fixture.bin" >/dev/null || fail "cannot write the fixture model"
cp "$work/fixture.bin" "$www$mirrorPath/ggml-tiny.bin"
# The served files only: the Wine prefix is in $work too, and a client that finds its server file
# readable by others takes it for a stale one and starts a second server beside the running one.
chmod a+x "$work"
chmod -R a+rX "$www" "$work/tmp"
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $ec -keyout "$work/server.key" -out "$work/server.pem" -days 2 -subj "/CN=$mirrorHost" \
  -addext "subjectAltName=DNS:$mirrorHost,IP:127.0.0.1" 2>/dev/null || fail "no test certificate"
nginx_conf --listen 127.0.0.1:443 --listen 127.0.0.1:39443 --root "$www" --log '$server_port $host $uri $status'
nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" >"$work/nginx.out" 2>&1 &
wine_desktop_track $!
waitFor 20 bash -c "(exec 3<>/dev/tcp/127.0.0.1/443) 2>/dev/null" || fail "nginx did not start: $(cat "$work/nginx.out")"

step "the fixture model downloads from the mirror source"
startReceiver "$testExe"
waitFor 30 captionIs 5 "Choose model…" || fail "button 5 reads '$(caption)'"
pressModelButton
keys Down Right Down Return  # Download Tiny › HF-Mirror (third-party mirror)
waitFor 180 readyWith ggml-tiny.bin || fail "not ready after the download: '$(caption)', record '$(record)'"
cmp -s "$(dataFolder)/ggml-tiny.bin" "$work/fixture.bin" || fail "the downloaded file differs"
grep -q "^443 $mirrorHost $mirrorPath/ggml-tiny.bin 206" "$work/access.log" \
  || fail "no ranged request to the mirror: $(cat "$work/access.log")"
! grep -q '^39443 ' "$work/access.log" || fail "the default host was asked: $(cat "$work/access.log")"
noPartialFiles || fail "a partial file was left"

step "the speech model's file imported under the other entry's name becomes ready as that entry"
cp "$root/tools/speech/ggml-speech.bin" "$WINEPREFIX/drive_c/downloaded-model.bin"
pressModelButton
keys Up Up  # Remove Tiny… › (separator) › Download Tiny Two
importThroughDialog "Whisper Tiny Two · ggml-tiny-two.bin" 'C:\downloaded-model.bin'
waitFor 120 readyWith ggml-tiny-two.bin || fail "import not ready: '$(caption)', record '$(record)'"
cmp -s "$(dataFolder)/ggml-tiny-two.bin" "$root/tools/speech/ggml-speech.bin" || fail "the imported file differs"
[ -f "$WINEPREFIX/drive_c/downloaded-model.bin" ] || fail "the chosen file was moved"
[ -f "$(dataFolder)/ggml-tiny.bin" ] || fail "the other model's file is gone"
noPartialFiles || fail "a partial file was left"

step "Use switches to the other installed model"
pressModelButton
keys Down Return  # Use Tiny
waitFor 120 readyWith ggml-tiny.bin || fail "no switch: '$(caption)', record '$(record)'"

step "Remove asks first and deletes only the current model's file"
question=$'Remove Whisper Tiny?\nOther models and pairings will be kept.'
pressModelButton
keys Up Return  # Remove Tiny…
waitFor 10 dialogOpen "Tallowick Mobile" || fail "no removal question"
[ "$(probe box "Tallowick Mobile")" = "$question" ] || fail "question: $(probe box "Tallowick Mobile")"
probe press "Tallowick Mobile" 7  # No
waitFor 10 dialogClosed "Tallowick Mobile" || fail "the question stayed"
# The window handles the answer before it takes the next message.
answers || fail "the window did not answer within 10 s of the question's closing"
[ -f "$(dataFolder)/ggml-tiny.bin" ] && captionIs 5 "Manage models…" || fail "No removed the model"
pressModelButton
keys Up Return
waitFor 10 dialogOpen "Tallowick Mobile" || fail "no removal question"
probe press "Tallowick Mobile" 6  # Yes
waitFor 20 captionIs 5 "Choose model…" || fail "button 5 reads '$(caption)' after the removal"
[ ! -e "$(dataFolder)/ggml-tiny.bin" ] || fail "the current model's file is still there"
[ -f "$(dataFolder)/ggml-tiny-two.bin" ] || fail "the other model's file was removed"
[ "$(record)" = ggml-tiny.bin ] || fail "the removal changed the record to '$(record)'"

step "a wrong file imported through the dialog ends in failed"
head -c 4096 /dev/urandom >"$WINEPREFIX/drive_c/wrong-model.bin"
pressModelButton
keys Down  # Download Tiny
importThroughDialog "Whisper Tiny · ggml-tiny.bin" 'C:\wrong-model.bin'
waitFor 60 captionIs 5 "Retry or switch…" || fail "button 5 reads '$(caption)'"
rowReads() { row=$(modelRowText); [[ $row == *"$1"* ]]; }
waitFor 20 rowReads "Verification failed. Switch sources." || fail "the model row reads '$row'"
echo "   model row: $row"
[ ! -e "$(dataFolder)/ggml-tiny.bin" ] || fail "the wrong file was installed"
noPartialFiles || fail "a partial file was left"
stopReceiver

echo "model menu e2e: all checks passed"
