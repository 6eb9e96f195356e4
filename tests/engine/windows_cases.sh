#!/usr/bin/env bash
# The engine's case table under Wine over both Windows builds, one after the other, then the check that
# both give the same exit code in every case and the same text in every successful one (their
# kernels add in different orders; on these fixtures no decoded token changes by it).
#   windows_cases.sh FIXTURES-EXE SSE2-EXE AVX2-EXE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fixtures=${1:?usage: windows_cases.sh FIXTURES-EXE SSE2-EXE AVX2-EXE}
sse2=${2:?sse2 build}
avx2=${3:?avx2 build}

source "$root/scripts/wine-env"
wine_prefix_ready

work=$(mktemp -d "${TMPDIR:-/tmp}/engine-windows.XXXXXX")
trap 'rm -rf "$work"' EXIT

has_avx2=1
for flag in avx avx2 fma f16c; do
  grep -qw "$flag" /proc/cpuinfo || has_avx2=0
done

status=0
echo "== SSE2 build"
bash "$here/cases.sh" --wine "$fixtures" "$sse2" "$work/sse2.txt" || status=1
if [ $has_avx2 = 0 ]; then
  echo "== AVX2 build skipped: this processor lacks AVX2, FMA or F16C"
  exit $status
fi
echo "== AVX2 build"
bash "$here/cases.sh" --wine "$fixtures" "$avx2" "$work/avx2.txt" || status=1

echo "== SSE2 against AVX2"
if diff <(cut -d' ' -f1,2 "$work/sse2.txt") <(cut -d' ' -f1,2 "$work/avx2.txt"); then
  echo "same exit code in all $(wc -l < "$work/sse2.txt") cases"
else
  echo "FAIL: the builds' exit codes differ"
  status=1
fi
texts=$(paste -d' ' "$work/sse2.txt" "$work/avx2.txt" | awk '$2 == 0 && $3 != $6 {print $1}')
if [ -z "$texts" ]; then
  echo "texts agree in every successful case"
else
  echo "FAIL: texts differ in: $(echo $texts)"
  status=1
fi
exit $status
