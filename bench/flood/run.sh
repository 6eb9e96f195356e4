#!/usr/bin/env bash
# The soak: bench/flood/flood.sh for 30 minutes of mixed traffic (FLOOD_SECONDS) and a minute of
# one address holding every slot. Prints the flood's figures: good requests answered and their
# latency, the lockout, peak private bytes under sixteen largest frames, and the receiver's
# private bytes, handles and threads at start, middle and end. Needs root (ip netns).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
exec bash bench/flood/flood.sh --seconds "${FLOOD_SECONDS:-1800}" --lockout-seconds 60
