#!/usr/bin/env bash
# Signs Windows programs in place: Authenticode, SHA-256, with the certificate and key of the
# PKCS#12 file TALLOWICK_SIGN_PFX, whose password is the first line of TALLOWICK_SIGN_PASSWORD_FILE
# (read by osslsigncode itself, never on a command line). TALLOWICK_SIGN_TIMESTAMP, when set, is
# an RFC 3161 timestamp server; without one the signing time is SOURCE_DATE_EPOCH, and since the
# signature of the same bytes with the same key is the same, a signed release stays reproducible.
#   tools/package/sign.sh FILE...
set -euo pipefail
: "${TALLOWICK_SIGN_PFX:?}" "${TALLOWICK_SIGN_PASSWORD_FILE:?}"
for file in "$TALLOWICK_SIGN_PFX" "$TALLOWICK_SIGN_PASSWORD_FILE"; do
  [ -r "$file" ] || { echo "sign: cannot read $file" >&2; exit 1; }
done
timestamp=()
[ -z "${TALLOWICK_SIGN_TIMESTAMP:-}" ] || timestamp=(-ts "$TALLOWICK_SIGN_TIMESTAMP")
for program in "$@"; do
  signed=$program.signing
  rm -f "$signed"
  if ! osslsigncode sign -pkcs12 "$TALLOWICK_SIGN_PFX" -readpass "$TALLOWICK_SIGN_PASSWORD_FILE" \
      -h sha256 -n "Tallowick Mobile" -time "${SOURCE_DATE_EPOCH:-315532800}" "${timestamp[@]}" \
      -in "$program" -out "$signed" >/dev/null; then
    rm -f "$signed"
    echo "sign: osslsigncode could not sign $program" >&2
    exit 1
  fi
  mv -f "$signed" "$program"
done
