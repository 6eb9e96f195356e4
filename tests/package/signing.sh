#!/usr/bin/env bash
# The signed release: with a throw-away self-signed certificate made here, scripts/package signs
# tallowick.exe, both engine builds inside it, the setup and the uninstaller inside the setup
# (installed into a private Wine prefix to reach it); osslsigncode verifies each signature, the
# checksum files match the signed bytes, and a signature removed gives back the bytes that were
# signed. Ends with an unsigned scripts/package again, so build/dist is the usual release.
#   tests/package/signing.sh [BUILD-DIR]   the Windows build to package (build/windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
build=${1:-build/windows}
version=$(sed -nE 's/^project\(tallowick VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
name=tallowick-mobile-$version-windows-x86
dist=build/dist
resources="python3 tests/package/pe_resources.py"
work=$(mktemp -d "$root/build/signing-check.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
cleanup() {
  [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=()
fail() { failures+=("$*"); }

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Tallowick Mobile test signing" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
head -c 24 /dev/urandom | base64 >"$work/password"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/signing.pfx" \
  -passout "file:$work/password"

TALLOWICK_SIGN_PFX=$work/signing.pfx TALLOWICK_SIGN_PASSWORD_FILE=$work/password \
  bash scripts/package "$build" >"$work/package.out" 2>&1 || { cat "$work/package.out" >&2; exit 1; }
grep -q 'unsigned release' "$work/package.out" && fail "the signed package said it was unsigned"

signed() { # FILE WHAT
  osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.out" 2>&1 &&
    grep -q '^Signature verification: ok' "$work/verify.out" &&
    grep -q 'Subject: /CN=Tallowick Mobile test signing' "$work/verify.out" ||
    fail "$2 has no valid signature: $(tail -3 "$work/verify.out" | tr '\n' ' ')"
}
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$dist/$name.zip" "$work/zip"
signed "$work/zip/tallowick.exe" "tallowick.exe in the zip"
for flavour in avx2:201 sse2:202; do
  engine=$work/whisper-${flavour%:*}.exe
  $resources extract "$work/zip/tallowick.exe" 10 "${flavour#*:}" "$engine" || fail "no ${flavour%:*} engine inside"
  signed "$engine" "the embedded ${flavour%:*} engine"
  # The signature taken off again: the engine as the build made it.
  osslsigncode remove-signature -in "$engine" -out "$engine.bare" >/dev/null 2>&1 &&
    cmp -s "$engine.bare" "$build/engine/whisper-${flavour%:*}.exe" ||
    fail "the ${flavour%:*} engine without its signature differs from the build's"
done
cmp -s "$build/engine/whisper-avx2.exe" "$work/whisper-avx2.exe" && fail "the build's own engine stayed signed"
signed "$dist/$name-setup.exe" "the setup"
(cd "$dist" && sha256sum --quiet -c "$name.sha256" && sha256sum --quiet -c "$name-setup.sha256") ||
  fail "a checksum file does not match the signed bytes"

# The uninstaller is only inside the setup's compressed data: an install writes it out.
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wine "$dist/$name-setup.exe" /S '/D=C:\Signed' >/dev/null 2>&1 || fail "the signed setup did not install"
signed "$WINEPREFIX/drive_c/Signed/uninstall.exe" "the uninstaller"
cmp -s "$WINEPREFIX/drive_c/Signed/tallowick.exe" "$work/zip/tallowick.exe" || fail "the setup holds another tallowick.exe"

bash scripts/package "$build" >"$work/package.out" 2>&1 || { cat "$work/package.out" >&2; exit 1; }
grep -q 'unsigned release' "$work/package.out" || fail "the package without a certificate did not say it is unsigned"
osslsigncode verify -in "$dist/$name-setup.exe" >/dev/null 2>&1 && fail "the unsigned package's setup has a signature"

if [ ${#failures[@]} -gt 0 ]; then
  printf 'signing check: FAIL: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "signing check: every program signed and verified, checksums match"
