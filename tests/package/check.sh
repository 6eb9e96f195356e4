#!/usr/bin/env bash
# Checks the release package that scripts/package wrote into build/dist: the zip holds exactly
# tallowick.exe, THIRD-PARTY-NOTICES.txt and README.txt and matches its checksum file; the exe
# and both engine builds inside it have no debug sections and carry the version resource with
# the project's version; the exe's debug link names the debug file beside the zip and its CRC;
# the notices hold a section for every library that the three links took; and the notices step
# refuses a linked library that has no notice, and shipped notices that lack a section.
#   tests/package/check.sh [BUILD-DIR]   the Windows build the package came from (build/windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
build=${1:-build/windows}
objdump=i686-w64-mingw32-objdump
resources="python3 tests/package/pe_resources.py"

version=$(sed -nE 's/^project\(tallowick VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
name=tallowick-mobile-$version-windows-x86
dist=build/dist
work=$(mktemp -d "$root/build/package-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=()
fail() { failures+=("$*"); }

(cd "$dist" && sha256sum --quiet -c "$name.sha256") || fail "the zip does not match $name.sha256"
(cd "$dist" && sha256sum --quiet -c "$name-setup.sha256") || fail "the setup does not match $name-setup.sha256"
python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$dist/$name.zip" \
  >"$work/names"
[ "$(cat "$work/names")" = $'tallowick.exe\nTHIRD-PARTY-NOTICES.txt\nREADME.txt' ] ||
  fail "the zip holds: $(tr '\n' ' ' <"$work/names")"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$dist/$name.zip" "$work"

checkProgram() { # EXE DESCRIPTION: no debug sections, the version resource
  local exe=$1 description=$2 debug
  debug=$("$objdump" -h "$exe" | awk '$2 ~ /^\.(z?debug)/ {print $2}' | tr '\n' ' ')
  [ -z "$debug" ] || fail "$(basename "$exe") has debug sections: $debug"
  $resources version "$exe" >"$exe.version" || { fail "$(basename "$exe") has no version resource"; return; }
  local expected
  for expected in "ProductName=Tallowick Mobile" "FileDescription=$description" "FileVersion=$version" \
                  "ProductVersion=$version" "FileVersion (fixed)=$version.0"; do
    grep -qxF "$expected" "$exe.version" || fail "$(basename "$exe"): no $expected in its version resource"
  done
  grep -q '^LegalCopyright=Copyright' "$exe.version" || fail "$(basename "$exe"): no copyright line"
}
checkProgram "$work/tallowick.exe" "Tallowick Mobile receiver"
$resources extract "$work/tallowick.exe" 10 201 "$work/whisper-avx2.exe" || fail "no AVX2 engine inside"
$resources extract "$work/tallowick.exe" 10 202 "$work/whisper-sse2.exe" || fail "no SSE2 engine inside"
checkProgram "$work/whisper-avx2.exe" "Tallowick Mobile speech engine (AVX2)"
checkProgram "$work/whisper-sse2.exe" "Tallowick Mobile speech engine (SSE2)"

i686-w64-mingw32-objcopy --dump-section .gnu_debuglink="$work/link" "$work/tallowick.exe" "$work/copy.exe" 2>/dev/null ||
  fail "tallowick.exe has no debug link"
python3 - "$work/link" "$dist/$name.debug" "$name.debug" <<'PY' || fail "the debug link does not name $name.debug with its CRC"
import struct, sys, zlib
link = open(sys.argv[1], "rb").read()
file_name = link.split(b"\0")[0].decode()
crc = struct.unpack_from("<I", link, len(link) - 4)[0]
debug = open(sys.argv[2], "rb").read()
sys.exit(0 if file_name == sys.argv[3] and crc == zlib.crc32(debug) and b".debug_info" in debug else 1)
PY

maps=("$build/maps/tallowick.map" "$build/maps/whisper-avx2.map" "$build/maps/whisper-sse2.map")
notices="python3 tools/package/notices.py --source . --build $build"
$notices --check "$work/THIRD-PARTY-NOTICES.txt" "${maps[@]}" || fail "the notices do not cover what is linked"
for library in "whisper.cpp and ggml" libcurl "QR Code generator" nlohmann/json "mingw-w64 runtime" "GCC RUNTIME LIBRARY EXCEPTION"; do
  grep -qF "$library" "$work/THIRD-PARTY-NOTICES.txt" || fail "the notices name no $library"
done
# A library that the link took but that has no notice stops the notices step.
printf '%s\n' 'Archive member included to satisfy reference by file (symbol)' '' \
  '/opt/zlib/lib/libz.a(inflate.o)' '                              x.obj (inflate)' >"$work/unknown.map"
if $notices "${maps[@]}" "$work/unknown.map" >/dev/null 2>"$work/unknown.err" ||
   ! grep -q 'no notice for linked input /opt/zlib/lib/libz.a' "$work/unknown.err"; then
  fail "a linked library without a notice was not refused: $(cat "$work/unknown.err")"
fi
grep -vx 'libcurl' <(tr -d '\r' <"$work/THIRD-PARTY-NOTICES.txt") >"$work/lacking.txt"
if $notices --check "$work/lacking.txt" "${maps[@]}" 2>/dev/null; then fail "notices without libcurl's section passed"; fi

# The winget manifests: the fields winget requires, the setup's digest; and the check refuses
# manifests that lack a required field or name another digest.
winget="python3 tools/package/winget.py"
$winget check "$dist/winget" "$dist/$name-setup.exe" || fail "the winget manifests do not pass"
for broken in 's/^License: .*$//' 's/InstallerSha256: [0-9A-F]*/InstallerSha256: 00/' 's/Scope: machine/Scope: user/'; do
  rm -rf "$work/winget" && cp -r "$dist/winget" "$work/winget"
  sed -i "$broken" "$work/winget"/*.yaml
  if $winget check "$work/winget" "$dist/$name-setup.exe" 2>/dev/null; then fail "the winget check passed manifests edited by '$broken'"; fi
done

if [ ${#failures[@]} -gt 0 ]; then
  printf 'package check: FAIL: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "package check: $name.zip ($(stat -c %s "$dist/$name.zip") bytes) passed"
