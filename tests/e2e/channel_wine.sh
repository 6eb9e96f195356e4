#!/usr/bin/env bash
# The channel's Windows build under Wine (channel-echo.exe on 127.0.0.1, a free port) driven by
# the host's tallowick-phone: replies, JSON rules, a wrong key, recordings, exit statuses.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_name="channel e2e"
source "$root/tests/e2e/lib/preamble.sh"
echo_exe=$root/build/windows/tools/channel-echo/channel-echo.exe
e2e_require_built "$phone" "$echo_exe"
wine_prefix_ready

e2e_work e2e-channel
echo_pid=
cleanup() {
  [ -n "$echo_pid" ] && kill "$echo_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

handled=6  # the requests below that reach the handler; the receiver stops after them
wine "$echo_exe" 0 "$handled" 120 >"$work/echo.out" 2>"$work/echo.err" &
echo_pid=$!
for _ in $(seq 600); do
  grep -q '^payload ' "$work/echo.out" 2>/dev/null && break
  kill -0 "$echo_pid" 2>/dev/null || fail "channel-echo.exe ended early: $(cat "$work/echo.err")"
  sleep 0.1
done
port=$(sed -n 's/^port \([0-9]*\).*/\1/p' "$work/echo.out" | tr -d '\r')
payload=$(sed -n 's/^payload //p' "$work/echo.out" | tr -d '\r')
[ -n "$port" ] && [ -n "$payload" ] || fail "channel-echo.exe printed no port and payload within 60 s"
ask() { "$phone" "$payload" --host 127.0.0.1 --port "$port" "$@"; }
expect_status() { # status command...
  local want=$1; shift
  set +e; "$@" >"$work/out" 2>"$work/err"; local got=$?; set -e
  [ "$got" = "$want" ] || fail "$* exited $got, wanted $want: $(cat "$work/err")"
}
expect_reply_has() { grep -qF -- "$1" "$work/out" || fail "reply $(cat "$work/out") lacks $1"; }

# Refused before anything is sent: exit status 2.
printf 'not audio' >"$work/song.mp3"
wav_header() { # rate channels bits data-bytes
  local rate=$1 channels=$2 bits=$3 size=$4
  local block=$((channels * bits / 8)) 
  le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
  le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
  printf 'RIFF'; le32 $((36 + size)); printf 'WAVEfmt '; le32 16; le16 1; le16 "$channels"
  le32 "$rate"; le32 $((rate * block)); le16 "$block"; le16 "$bits"; printf 'data'; le32 "$size"
}
{ wav_header 44100 1 16 3200; head -c 3200 /dev/zero; } >"$work/cd.wav"
{ wav_header 16000 2 16 3200; head -c 3200 /dev/zero; } >"$work/stereo.wav"
head -c 3201 /dev/zero >"$work/odd.pcm"
for bad in song.mp3 cd.wav stereo.wav odd.pcm; do expect_status 2 ask audio "$work/$bad"; done
expect_status 2 ask dance
expect_status 2 "$phone" "127.0.0.1|c2hvcnQ=" --port "$port" status
expect_status 2 "$phone" "$work/song.mp3" --port "$port" status  # not an image of a code

# Closed without a reply (exit status 1), not counted as handled.
expect_status 1 ask raw '{"op":1}'
grep -q 'closed without a reply' "$work/err" || fail "wanted a closed connection: $(cat "$work/err")"
other_key="127.0.0.1|$(head -c 32 /dev/urandom | base64 -w0)"
expect_status 1 "$phone" "$other_key" --port "$port" status
grep -q 'closed without a reply' "$work/err" || fail "wanted a closed connection: $(cat "$work/err")"

# Handled requests.
expect_status 0 ask status
expect_reply_has '"op":"status"'
expect_reply_has '"echoed":"1"'
expect_status 0 ask raw '{"op":"key","value":null}'
expect_reply_has '"value":""'
expect_status 0 ask --lang de --token "" --target Notepad text -- "--grüße"
expect_reply_has '"value":"--grüße"'
expect_reply_has '"token":""'
expect_reply_has '"lang":"de"'
{ wav_header 16000 1 16 3200; head -c 3200 /dev/urandom >"$work/pcm"; cat "$work/pcm"; } >"$work/speech.wav"
expect_status 0 ask --speech-lang en audio "$work/speech.wav"
expect_reply_has "\"value\":\"$(base64 -w0 "$work/pcm")\""
expect_reply_has '"speechLang":"en"'
head -c 3200 /dev/urandom >"$work/speech.PCM"
expect_status 0 ask audio "$work/speech.PCM"
expect_reply_has "\"value\":\"$(base64 -w0 "$work/speech.PCM")\""
qrencode -l M -o "$work/code.png" "$payload"  # the code as the window shows it, read as a camera would
expect_status 0 "$phone" "$work/code.png" --host 127.0.0.1 --port "$port" status
expect_reply_has '"echoed":"1"'

# The last handled request ended the receiver; nothing listens any more.
for _ in $(seq 600); do kill -0 "$echo_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$echo_pid" 2>/dev/null && fail "channel-echo.exe did not stop within 60 s of its $handled requests"
wait "$echo_pid" || fail "channel-echo.exe exited with an error: $(cat "$work/echo.err")"
echo_pid=
expect_status 1 ask status
grep -q 'cannot connect' "$work/err" || fail "wanted no listener: $(cat "$work/err")"
echo "channel under Wine: ok"
