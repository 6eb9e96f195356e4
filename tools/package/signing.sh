# Sourced by scripts/package: signing of the release when TALLOWICK_SIGN_PFX and
# TALLOWICK_SIGN_PASSWORD_FILE are set (tools/package/sign.sh); without them each step only
# notes that the release is unsigned.
signing_on() { [ -n "${TALLOWICK_SIGN_PFX:-}" ] && [ -n "${TALLOWICK_SIGN_PASSWORD_FILE:-}" ]; }

signing_note() {
  signing_on || echo "package: unsigned release (set TALLOWICK_SIGN_PFX and TALLOWICK_SIGN_PASSWORD_FILE to sign)" >&2
}

# sign_files FILE...: signs each in place.
sign_files() {
  signing_on || return 0
  bash tools/package/sign.sh "$@"
}

# sign_engines BUILD: the two engine builds are signed before tallowick.exe embeds them, so the
# whisper.exe it writes out is signed too. tallowick.exe is linked again with the signed ones;
# then the build's own unsigned engines come back (newer, so the next build embeds them again).
sign_engines() {
  signing_on || return 0
  local build=$1 engine status=0
  for engine in "$build"/engine/whisper-avx2.exe "$build"/engine/whisper-sse2.exe; do
    cp -p "$engine" "$engine.unsigned"
  done
  bash tools/package/sign.sh "$build"/engine/whisper-avx2.exe "$build"/engine/whisper-sse2.exe &&
    cmake --build "$build" -j "$(nproc)" --target tallowick || status=$?
  for engine in "$build"/engine/whisper-avx2.exe "$build"/engine/whisper-sse2.exe; do
    mv -f "$engine.unsigned" "$engine"
    touch "$engine"
  done
  return $status
}
