#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 15) from its seed corpus plus what earlier runs
# found, all at once, each pinned to a processor of its own when PROCESSORS lists enough:
#   bash tests/fuzz/run.sh [SECONDS] [TARGET...]
# Needs scripts/build fuzz. A crash, leak, sanitizer report or broken invariant fails the run
# and leaves the input that caused it in build/fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
seconds=${1:-15}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(frame_fuzz message_fuzz base64_fuzz keys_fuzz text_events_fuzz engine_request_fuzz)
build=build/fuzz
read -r -a processors <<< "${PROCESSORS:-}"

python3 tests/fuzz/seeds.py "$build/seeds"
mkdir -p "$build/findings" "$build/logs"
pids=()
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  mkdir -p "$build/corpus/$t"
  pin=()
  [ ${#processors[@]} -le "$i" ] || pin=(taskset -c "${processors[$i]}")
  # Memory limits that catch unbounded allocation on small inputs; frames may still be 6 MB.
  "${pin[@]}" "$build/$t" -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=256 \
    -max_len=8192 -timeout=20 -print_final_stats=1 -artifact_prefix="$build/findings/$t-" \
    "$build/corpus/$t" "$build/seeds/$t" > "$build/logs/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$' || echo '?')
    echo "fuzz $t: ${seconds}s, $runs inputs, no finding"
  else
    echo "fuzz $t: FINDING (see $build/logs/$t.log)"
    tail -n 30 "$build/logs/$t.log"
    failed=1
  fi
done
exit "$failed"
