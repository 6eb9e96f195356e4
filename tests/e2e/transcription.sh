#!/usr/bin/env bash
# Local transcription under Wine: transcription-probe.exe (the receiver's model manager with the
# test catalog, its embedded engine builds, the request handler and the channel) downloads the
# fixture model from a local nginx over HTTPS, verifies it and checks it with the real Windows
# engine; then the host's tallowick-phone sends recordings. Then the same with the speech model
# trained for the tests, whose transcript must be the recording's words. Wine's Schannel accepts
# the test server's certificate without any trust set-up (it does not validate server
# certificates), so nothing is added to any certificate store. Everything talks to 127.0.0.1 on
# free ports.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_name="transcription e2e"
source "$root/tests/e2e/lib/preamble.sh"
probe=$root/build/windows/tools/transcription-probe/transcription-probe.exe
e2e_require_built "$phone" "$fixtures" "$probe"
wine_prefix_ready

e2e_work e2e-transcription
chmod 755 "$work"
pids=()
cleanup() {
  local p
  [ -n "${probe_in:-}" ] && { exec {probe_in}>&- || true; }
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail_details() { echo "--- probe output:"; cat "$work/probe.out"; }
await_line() { # pattern seconds
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    grep -q -- "$1" "$work/probe.out" 2>/dev/null && return 0
    kill -0 "$probe_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The fixtures: the tiny model (the same bytes the Windows generator makes, so its catalog size
# and digest match), a voiced and a silent 10-second recording.
mkdir -p "$work/www" "$work/tmp" "$work/data"
"$fixtures" model "$work/www/ggml-tiny.bin"
"$fixtures" wav "$work/speech.wav" --seconds 10
"$fixtures" wav "$work/silent.wav" --seconds 10 --silent
chmod 644 "$work/www/ggml-tiny.bin"

# nginx with a throwaway self-signed certificate for 127.0.0.1.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=127.0.0.1' \
  -addext 'subjectAltName=IP:127.0.0.1' -keyout "$work/server.key" -out "$work/server.pem" 2>/dev/null
port=$(free_port)
nginx_conf --listen "127.0.0.1:$port" --log '$uri $status $http_range'
nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" >"$work/nginx.out" 2>&1 &
pids+=($!)
for _ in $(seq 300); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null \
  || fail "nginx did not listen on port $port within 15 s: $(cat "$work/nginx.out" "$work/error.log" 2>/dev/null)"

# start_probe DATA FILE [ENTRY]: the probe installs FILE from nginx as catalog entry ENTRY. It
# reads its commands from a pipe that this script holds open.
start_probe() {
  rm -f "$work/probe.in" "$work/probe.out"
  mkfifo "$work/probe.in"
  wine "$probe" "$(winepath -w "$1")" "https://127.0.0.1:$port/$2" ${3:+"$3"} \
    <"$work/probe.in" >"$work/probe.out" 2>"$work/probe.err" &
  probe_pid=$!
  pids+=($probe_pid)
  exec {probe_in}>"$work/probe.in"
}
command_probe() { echo "$1" >&$probe_in; }
start_probe "$work/data" ggml-tiny.bin

await_line '^payload ' 600 || fail "the model did not become ready"
grep -q '^model downloading' "$work/probe.out" || fail "no download was seen"
grep -q '^model checking 100' "$work/probe.out" || fail "no verification was seen"
grep -q '^model ready 100' "$work/probe.out" || fail "the model did not end ready"
cmp -s "$work/www/ggml-tiny.bin" "$work/data/ggml-tiny.bin" || fail "the installed model differs from the served one"
[ "$(cat "$work/data/whisper-model.txt")" = "ggml-tiny.bin" ] || fail "whisper-model.txt does not name the model"
[ -s "$work/data/Whisper-LICENSE.txt" ] || fail "the engine check wrote no licence file"
ls "$work/data" | grep -q -e '^engine-' -e '\.part$' && fail "an engine folder or partial file was left behind"
grep -q '^/ggml-tiny.bin 20[06]' "$work/access.log" || fail "nginx served no model"
echo "ok: downloaded from nginx, verified, checked with the Windows engine, ready"

payload=$(sed -n 's/^payload //p' "$work/probe.out" | tr -d '\r')
probe_port=$(sed -n 's/^port //p' "$work/probe.out" | tr -d '\r')
ask() { "$phone" "$payload" --host 127.0.0.1 --port "$probe_port" --lang en "$@"; }

ask status >"$work/reply" || fail "status got no reply"
grep -q '"whisper":"1"' "$work/reply" || fail "status does not offer whisper: $(cat "$work/reply")"

ask --speech-lang en audio "$work/speech.wav" >"$work/reply" || fail "audio got no reply"
grep -q '"text":"[^"]' "$work/reply" || fail "audio got no transcript: $(cat "$work/reply")"
echo "ok: a recording came back as text: $(head -c 80 "$work/reply")"

ask audio "$work/silent.wav" >"$work/reply" || fail "silent audio got no reply"
grep -q '"error":"No speech detected"' "$work/reply" || fail "silence was not refused: $(cat "$work/reply")"
echo "ok: a silent recording is refused with No speech detected"

# Pausing while the engine runs drops the transcript.
busy_before=$(grep -c '^model busy 100' "$work/probe.out" || true)
ask --speech-lang en audio "$work/speech.wav" >"$work/reply" &
asking=$!
deadline=$((SECONDS + 120))
until [ "$(grep -c '^model busy 100' "$work/probe.out" || true)" -gt "$busy_before" ]; do
  [ $SECONDS -lt $deadline ] || fail "the second transcription never started"
  sleep 0.05
done
command_probe pause
wait "$asking" || fail "the paused transcription got no reply"
grep -q '"error":"Paused or revoked"' "$work/reply" || fail "the transcript was not dropped: $(cat "$work/reply")"
echo "ok: pausing during a transcription drops the transcript"

command_probe quit
await_line '^closed' 120 || fail "the probe did not close"
wait "$probe_pid" || fail "the probe exited with an error"
ls "$work/data" | grep -q '^engine-' && fail "an engine folder was left behind"
exec {probe_in}>&-

# The speech model trained for the tests, the catalog's second entry: the road from the
# download to the transcript keeps every word, up to one ending 0.02 s before the end of the
# longest recording (clipping turns "note" into nothing, a cut at 60 s "one two" into "one to").
cp "$root/tools/speech/ggml-speech.bin" "$work/www/ggml-tiny-two.bin"
chmod 644 "$work/www/ggml-tiny-two.bin"
mkdir -p "$work/speech-data"
start_probe "$work/speech-data" ggml-tiny-two.bin 1
await_line '^payload ' 600 || fail "the speech model did not become ready"
payload=$(sed -n 's/^payload //p' "$work/probe.out" | tr -d '\r')
probe_port=$(sed -n 's/^port //p' "$work/probe.out" | tr -d '\r')
python3 "$root/tests/e2e/lib/speech.py" "$work/words.wav" --seconds 120 --at 0.3 "hello world" \
  --at 59.6 "one two" --crosses 60 --end 119.98 note >/dev/null || fail "no recording of the words"
ask --speech-lang en audio "$work/words.wav" >"$work/reply" || fail "audio of the words got no reply"
[ "$(cat "$work/reply")" = '{"text":"hello world one two note"}' ] || fail "the words came back as $(cat "$work/reply")"
echo "ok: the speech model's words came back: $(cat "$work/reply")"
command_probe quit
await_line '^closed' 120 || fail "the speech model's probe did not close"
wait "$probe_pid" || fail "the speech model's probe exited with an error"
echo "transcription end to end: all passed"
