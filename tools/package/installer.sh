#!/usr/bin/env bash
# Builds the setup program from the files of the release zip.
#   tools/package/installer.sh VERSION STAGE-FOLDER OUTPUT.exe
# STAGE-FOLDER holds tallowick.exe, README.txt and THIRD-PARTY-NOTICES.txt. The bytes depend
# only on these files, VERSION and the installer script (no times are stored). With the signing
# variables set (tools/package/sign.sh) the uninstaller inside is signed; the setup itself is
# signed by the caller.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 3 ] || { echo "usage: installer.sh VERSION STAGE-FOLDER OUTPUT.exe" >&2; exit 2; }
version=$1 stage=$(cd "$2" && pwd) output=$3
command -v makensis >/dev/null || { echo "installer: makensis is missing (scripts/setup installs nsis)" >&2; exit 1; }
for f in tallowick.exe README.txt THIRD-PARTY-NOTICES.txt; do
  [ -f "$stage/$f" ] || { echo "installer: $stage/$f is missing" >&2; exit 1; }
done
case $output in /*) ;; *) output=$PWD/$output ;; esac
# The uninstaller is signed as makensis writes it into the setup (tools/package/signing.sh).
sign=()
if [ -n "${TALLOWICK_SIGN_PFX:-}" ] && [ -n "${TALLOWICK_SIGN_PASSWORD_FILE:-}" ]; then
  sign=("-DSIGN_COMMAND=$here/sign.sh")
fi
makensis -V2 -INPUTCHARSET UTF8 "-DVERSION=$version" "-DSTAGE=$stage" "${sign[@]}" \
  "-DICON=$here/../../resources/tallowick.ico" "-DOUTFILE=$output" "$here/installer.nsi" >&2
