#!/usr/bin/env bash
# A crashing engine under Wine with a display: Wine's crash handler would hold the crashed
# process in its crash box until the run's deadline, and the SSE2 fallback would never run. The
# launcher test with a stand-in engine that crashes (an access violation) runs here on a private
# Xvfb display and must see the failure within seconds and get the fallback's text.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_name="engine crash e2e"
source "$root/tests/e2e/lib/preamble.sh"
e2e_require_built "$windowsTests"

e2e_work e2e-engine-crash
wine_desktop_start "$work"
wine "$windowsTests" --gtest_filter='launcherWin32Test.ACrashingEngine*' >"$work/out.txt" 2>&1 || {
  cat "$work/out.txt" >&2
  echo "engine crash e2e: FAIL" >&2
  exit 1
}
grep -q '^\[  PASSED  \] 1 test' "$work/out.txt" || { cat "$work/out.txt" >&2; echo "engine crash e2e: the test did not run" >&2; exit 1; }
echo "engine crash e2e: a crashing engine ends at once and the fallback runs"
