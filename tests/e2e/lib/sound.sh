# Sourced by tests and benchmarks that record from a microphone under Wine (after
# scripts/wine-desktop and tests/e2e/lib/desktop.sh): a PulseAudio server of their own whose
# default source is a pipe fed in real time by tests/e2e/lib/pipe_feeder.py.
#   sound_server_env WORK       exports PULSE_SERVER and friends; before wine_desktop_start, so
#                               that the Wine server and every Wine program see them
#   sound_server_start WORK     starts the server and the feeder, tracked for the exit
#   sound_queue FILE            plays the raw 16 kHz mono 16-bit FILE into the pipe
#   sound_played                the last queued file has been played whole
#   sound_recording             some program records from the server

sound_server_env() {
  mkdir -p "$1/pulse"
  export PULSE_SERVER=unix:$1/pulse/native PULSE_RUNTIME_PATH=$1/pulse PULSE_STATE_PATH=$1/pulse
  sound_work=$1
}

sound_server_start() {
  cat >"$sound_work/pulse/default.pa" <<PA
load-module module-native-protocol-unix socket=$sound_work/pulse/native auth-anonymous=1
load-module module-pipe-source source_name=mic file=$sound_work/mic.fifo format=s16le rate=16000 channels=1
load-module module-null-sink sink_name=speakers
set-default-source mic
set-default-sink speakers
PA
  HOME=$sound_work/pulse pulseaudio -n -F "$sound_work/pulse/default.pa" --daemonize=no --exit-idle-time=-1 \
    --disallow-exit --log-target=file:"$sound_work/pulse/log" >/dev/null 2>&1 &
  wine_desktop_track $!
  waitFor 20 sound_server_up || { echo "the sound server did not start: $(tail -3 "$sound_work/pulse/log")" >&2; return 1; }
  python3 "$(dirname "${BASH_SOURCE[0]}")/pipe_feeder.py" "$sound_work/mic.fifo" "$sound_work/queue.pcm" \
    "$sound_work/played" &
  wine_desktop_track $!
}

sound_server_up() { pactl info >/dev/null 2>&1 && [ -p "$sound_work/mic.fifo" ]; }
sound_queue() { rm -f "$sound_work/played"; cp "$1" "$sound_work/queue.new" && mv "$sound_work/queue.new" "$sound_work/queue.pcm"; }
sound_played() { [ -e "$sound_work/played" ]; }
sound_recording() { [ -n "$(pactl list short source-outputs 2>/dev/null)" ]; }
