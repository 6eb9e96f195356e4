#!/usr/bin/env bash
# Channel benchmark on 127.0.0.1: prints each figure and its ratio against the peer measured in
# the same run. BENCH_SECONDS sets the length of each throughput phase.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
bench=build/host/bench/channel/channel-bench
[ -x "$bench" ] || bash scripts/build host >/dev/null
"$bench" "${BENCH_SECONDS:-3}"
