#!/usr/bin/env bash
# Runs the typing benchmark under Wine on a private Xvfb display, typing into typing-probe's
# counting sink (a window of another process whose focused control only counts characters).
#   bash bench/typing/run.sh [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_name="typing bench"
source "$root/tests/e2e/lib/preamble.sh"
bench=$root/build/windows/bench/typing/typing-bench.exe
probe=$typingProbe
e2e_require_built "$bench" "$probe"
e2e_work bench-typing
wine_desktop_start "$work"

wine "$probe" sink 3600 >/dev/null 2>&1 &
wine_desktop_track $!
for i in $(seq 1 200); do
  [ "$(wine "$probe" focus 2>/dev/null)" = "1 typing-probe" ] && break
  sleep 0.3
done
wine "$bench" "${1:-5}"
