#!/usr/bin/env bash
# The dependency step (cmake/fetch-deps.sh) offline: a scratch copy of it whose pins name small
# local tarballs, which stand-ins for npm and apt-get serve. Checks that a second run fetches
# nothing, that a changed pin fetches that dependency again and makes the SSE2 copy from the new
# source, and that a patch which would apply only with fuzz is refused and leaves no copy.
#   tests/deps/fetch.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/fetch-deps-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=()
fail() { failures+=("$*"); }

served=$work/served deps=$work/deps script=$work/cmake/fetch-deps.sh
mkdir -p "$served/npm" "$work/bin" "$work/cmake/patches"
cp "$root/cmake/fetch-deps.sh" "$script"

# The stand-ins log each fetch ("npm NAME", "apt-get PACKAGE") and copy the served tarball into
# the folder they run in, as `npm pack` and `apt-get source --download-only` do.
cat >"$work/bin/npm" <<'EOF'
#!/usr/bin/env bash
[ "$1" = pack ] || exit 2
echo "npm $2" >>"$FETCH_LOG"
cp "$SERVED/npm/$2.tgz" .
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
case " $* " in
  *" update "*) ;;
  *" source "*) echo "apt-get ${*: -1}" >>"$FETCH_LOG"; cp "$SERVED/apt/${*: -1}/"* . ;;
  *) exit 2 ;;
esac
EOF
chmod +x "$work/bin/npm" "$work/bin/apt-get"

# The kernel line that the fixture patch changes, between three lines of context each side.
ggml_c() { printf '%s\n' "$1" 'context b' 'context c' 'int kernel = 0;' 'context d' 'context e' 'context f'; }
cat >"$work/cmake/patches/ggml-sse2.patch" <<'EOF'
--- a/ggml.c
+++ b/ggml.c
@@ -1,7 +1,7 @@
 context a
 context b
 context c
-int kernel = 0;
+int kernel = 1; /* patched */
 context d
 context e
 context f
EOF
# The AVX2 copy is made the same way, from a patch of its own.
cp "$work/cmake/patches/ggml-sse2.patch" "$work/cmake/patches/ggml-avx2.patch"

serveWhisper() { # VERSION FIRST-LINE-OF-ggml.c: the package nodejs-whisper@VERSION, prints its integrity
  local tree=$work/tree/whisper-$1/package/cpp/whisper.cpp
  mkdir -p "$tree"
  echo "whisper $1" >"$tree/whisper.h"
  ggml_c "$2" >"$tree/ggml.c"
  tar -czf "$served/npm/nodejs-whisper@$1.tgz" -C "$work/tree/whisper-$1" package
  echo "sha512-$(openssl dgst -sha512 -binary "$served/npm/nodejs-whisper@$1.tgz" | base64 -w0)"
}
serveSource() { # PACKAGE TARBALL TEXT: a source tarball of one folder holding COPYING, prints its sha256
  local tree=$work/tree/$2
  mkdir -p "$tree/source" "$served/apt/$1"
  echo "$3" >"$tree/source/COPYING"
  rm -f "$served/apt/$1/"*
  tar -czf "$served/apt/$1/$2" -C "$tree" source
  sha256sum "$served/apt/$1/$2" | cut -d' ' -f1
}
serveNewest() { # VERSION: the benchmark's newest-release package, its header under include/
  local tree=$work/tree/newest-$1/package/cpp/whisper.cpp
  mkdir -p "$tree/include"
  echo "whisper newest $1" >"$tree/include/whisper.h"
  tar -czf "$served/npm/nodejs-whisper@newest-$1.tgz" -C "$work/tree/newest-$1" package
  echo "sha512-$(openssl dgst -sha512 -binary "$served/npm/nodejs-whisper@newest-$1.tgz" | base64 -w0)"
}
pin() { sed -i -E "s|^$1=.*|$1='$2'|" "$script"; } # VARIABLE VALUE

fetch() { PATH=$work/bin:$PATH FETCH_LOG=$work/log SERVED=$served bash "$script" "$deps" 2>"$work/err"; }
fetchesSince() { tail -n +$(($1 + 1)) "$work/log" | tr '\n' ' ' | sed 's/ $//'; } # LINE-COUNT
logLines() { wc -l <"$work/log"; }
expectFile() { # FILE TEXT WHAT
  grep -qxF "$2" "$1" 2>/dev/null || fail "$3: $(basename "$1") holds \"$(head -c 80 "$1" 2>/dev/null)\", not \"$2\""
}
: >"$work/log"

pin whisper_package nodejs-whisper@1
pin whisper_integrity "$(serveWhisper 1 'context a')"
pin newest_package nodejs-whisper@newest-1
pin newest_integrity "$(serveNewest 1)"
pin curl_tarball curl_1.orig.tar.gz
pin curl_sha256 "$(serveSource curl curl_1.orig.tar.gz 'curl 1')"
pin qr_tarball qr_1.orig.tar.gz
pin qr_sha256 "$(serveSource qr-code-generator qr_1.orig.tar.gz 'qr 1')"

fetch || fail "the first run failed: $(cat "$work/err")"
[ "$(fetchesSince 0)" = "npm nodejs-whisper@1 npm nodejs-whisper@newest-1 apt-get curl apt-get qr-code-generator" ] ||
  fail "the first run fetched: $(fetchesSince 0)"
expectFile "$deps/whisper.cpp-sse2/ggml.c" 'int kernel = 1; /* patched */' "the SSE2 copy"
expectFile "$deps/whisper.cpp/ggml.c" 'int kernel = 0;' "the verified source"
expectFile "$deps/whisper.cpp-newest/include/whisper.h" 'whisper newest 1' "the newest release"

seen=$(logLines)
fetch || fail "the second run failed: $(cat "$work/err")"
[ -z "$(fetchesSince "$seen")" ] || fail "the second run fetched again: $(fetchesSince "$seen")"

seen=$(logLines)
pin whisper_package nodejs-whisper@2
pin whisper_integrity "$(serveWhisper 2 'context a')"
fetch || fail "the run after the whisper pin changed failed: $(cat "$work/err")"
[ "$(fetchesSince "$seen")" = "npm nodejs-whisper@2" ] || fail "a new whisper pin fetched: $(fetchesSince "$seen")"
expectFile "$deps/whisper.cpp/whisper.h" 'whisper 2' "a new whisper pin, the verified source"
expectFile "$deps/whisper.cpp-sse2/whisper.h" 'whisper 2' "a new whisper pin, the SSE2 copy"
expectFile "$deps/whisper.cpp-sse2/ggml.c" 'int kernel = 1; /* patched */' "a new whisper pin, the SSE2 copy"
expectFile "$deps/whisper.cpp-avx2/whisper.h" 'whisper 2' "a new whisper pin, the AVX2 copy"

seen=$(logLines)
pin curl_tarball curl_2.orig.tar.gz
pin curl_sha256 "$(serveSource curl curl_2.orig.tar.gz 'curl 2')"
fetch || fail "the run after the curl pin changed failed: $(cat "$work/err")"
[ "$(fetchesSince "$seen")" = "apt-get curl" ] || fail "a new curl pin fetched: $(fetchesSince "$seen")"
expectFile "$deps/curl/COPYING" 'curl 2' "a new curl pin"

# A served package that is not the pinned one is refused, and the old copy is not kept for it.
seen=$(logLines)
pin newest_package nodejs-whisper@newest-2
serveNewest 2 >/dev/null
pin newest_integrity "$(serveNewest 1)"
if fetch; then fail "a package whose integrity differs from its pin was accepted"; fi
grep -q 'dependency whisper.cpp-newest: integrity mismatch' "$work/err" ||
  fail "a package whose integrity differs was refused with: $(cat "$work/err")"
[ ! -e "$deps/whisper.cpp-newest" ] || fail "a package whose integrity differs left a copy"
pin newest_package nodejs-whisper@newest-1

# The patch's first context line has changed: patch would apply it with fuzz 1.
pin whisper_package nodejs-whisper@3
pin whisper_integrity "$(serveWhisper 3 'context a, since changed')"
if fetch; then fail "a patch that needs fuzz was applied"; fi
grep -q 'dependency whisper.cpp: patches/ggml-sse2.patch does not apply' "$work/err" ||
  fail "a patch that needs fuzz was refused with: $(cat "$work/err")"
[ ! -e "$deps/whisper.cpp-sse2" ] || fail "a patch that does not apply left an SSE2 copy"

if [ ${#failures[@]} -gt 0 ]; then
  printf 'dependency step check: FAIL: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "dependency step check: passed"
