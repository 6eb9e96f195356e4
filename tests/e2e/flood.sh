#!/usr/bin/env bash
# The flood's short run against the real tallowick.exe (see bench/flood/flood.sh): every good
# request that found a free slot is answered, no hostile one is, a good request is answered
# after the flood, and a second start only wakes the first. Needs root (ip netns).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exec bash "$root/bench/flood/flood.sh" "$@"
