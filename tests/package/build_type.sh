#!/usr/bin/env bash
# scripts/package refuses a build folder configured as any build type but the release one
# (RelWithDebInfo), before it builds or writes anything.
#   tests/package/build_type.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/package-build-type.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=()

for type in Debug Release MinSizeRel ""; do
  build=$work/build-${type:-none}
  mkdir -p "$build" && : >"$build/build.ninja"
  printf '%s\n' '# This is the CMakeCache file.' "CMAKE_BUILD_TYPE:STRING=$type" 'CMAKE_COLOR_MAKEFILE:BOOL=ON' \
    >"$build/CMakeCache.txt"
  expected="package: $build is configured as '$type', not the release build type RelWithDebInfo;"
  if bash "$root/scripts/package" "$build" >"$work/out" 2>"$work/err"; then
    failures+=("a '$type' build was packaged")
  elif [ "$(head -c ${#expected} "$work/err")" != "$expected" ] || [ "$(wc -l <"$work/err")" != 1 ] || [ -s "$work/out" ]; then
    failures+=("a '$type' build was refused with: $(cat "$work/out" "$work/err")")
  fi
done

if [ ${#failures[@]} -gt 0 ]; then
  printf 'package build type check: FAIL: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "package build type check: passed"
