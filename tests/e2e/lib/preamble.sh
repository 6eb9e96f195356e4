# Sourced first by the end-to-end tests and the benchmarks that drive the built programs. Brings
# in the namespace, Wine prefix and desktop helpers (lib/namespace.sh, scripts/wine-env,
# scripts/wine-desktop, lib/desktop.sh) and the build's programs:
#   exe testExe probeExe typingProbe windowsTests   the Windows build's receiver, its test build,
#                                                   win-probe, typing-probe, the Windows tests
#   avx2Engine sse2Engine hostEngine                the two Windows engine builds, the host one
#   phone fixtures                                  tallowick-phone, the fixture generator
# The caller sets e2e_name, the first words of its messages ("desktop e2e"), before sourcing.
#   e2e_require_built FILE...   ends the run when a FILE is missing, saying what builds it
#   e2e_require_root            ends the run unless it may make network namespaces
#   e2e_require_tools TOOL...   ends the run when a TOOL is not installed
#   e2e_work NAME               sets `work` to a new folder build/NAME.XXXXXX (the build folder,
#                               not /tmp: models and prefixes are large); the caller removes it
#   fail TEXT...                prints "<e2e_name>: FAIL: TEXT", then what `fail_details` prints
#                               when the caller defines it, saves the screen of the run's own
#                               display as build/<e2e_name>-failure.png, and ends the run
#   free_port                   a TCP port that is free on 127.0.0.1 now
#   nginx_conf OPTION...        writes $work/nginx.conf: HTTPS with $work/server.pem and
#                               $work/server.key, errors in $work/error.log; see nginx_conf

root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)}
e2e_name=${e2e_name:-$(basename "$0" .sh)}

exe=$root/build/windows/resources/tallowick.exe
testExe=$root/build/windows/resources/tallowick-test.exe
probeExe=$root/build/windows/tools/win-probe/win-probe.exe
typingProbe=$root/build/windows/tools/typing-probe/typing-probe.exe
windowsTests=$root/build/windows/tests/windows/windows_tests.exe
avx2Engine=$root/build/windows/engine/whisper-avx2.exe
sse2Engine=$root/build/windows/engine/whisper-sse2.exe
hostEngine=$root/build/host/engine/whisper
phone=$root/build/host/tools/phone/tallowick-phone
fixtures=$root/build/host/tools/fixtures/fixtures

source "$root/tests/e2e/lib/namespace.sh"
source "$root/scripts/wine-env"
source "$root/scripts/wine-desktop"
source "$root/tests/e2e/lib/desktop.sh"

e2e_require_built() {
  local f how
  for f in "$@"; do
    [ -f "$f" ] && continue
    case $f in
      "$root"/build/dist/*) how="bash scripts/build host windows, then bash scripts/package" ;;
      "$root"/build/host/*) how="bash scripts/build host" ;;
      *) how="bash scripts/build windows" ;;
    esac
    echo "$e2e_name: missing $f ($how)" >&2
    exit 1
  done
}

e2e_require_root() {
  [ "$(id -u)" -eq 0 ] || { echo "$e2e_name: needs root for ip netns" >&2; exit 1; }
}

e2e_require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$e2e_name: $tool is not installed (scripts/setup)" >&2; exit 1; }
  done
}

e2e_work() { work=$(mktemp -d "$root/build/$1.XXXXXX"); }

fail() {
  echo "$e2e_name: FAIL: $*" >&2
  if declare -F fail_details >/dev/null; then fail_details >&2 || true; fi
  local screen=build/${e2e_name// /-}-failure.png
  if [ -n "${wine_desktop_xvfb:-}" ] && import -window root "$root/$screen" 2>/dev/null; then
    echo "   screen: $screen" >&2
  fi
  exit 1
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# nginx_conf [--listen ADDRESS:PORT]... [--root FOLDER] [--log FORMAT] [--workers N]
#            [--connections N] [--http DIRECTIVES] [--server DIRECTIVES]
# The access log is $work/access.log in FORMAT (nginx's own variables, such as '$uri $status'),
# or off without one; root defaults to $work/www; DIRECTIVES are added to the http or server block.
# Running as root, the workers stay root too, so that they may read the work folder.
nginx_conf() {
  local listen= www=$work/www log= workers=1 connections=64 http= server=
  while [ $# -gt 0 ]; do
    case $1 in
      --listen) listen+="listen $2 ssl; "; shift 2 ;;
      --root) www=$2; shift 2 ;;
      --log) log=$2; shift 2 ;;
      --workers) workers=$2; shift 2 ;;
      --connections) connections=$2; shift 2 ;;
      --http) http=$2; shift 2 ;;
      --server) server=$2; shift 2 ;;
      *) echo "nginx_conf: unknown option $1" >&2; return 2 ;;
    esac
  done
  local user= access="access_log off;"
  [ "$(id -u)" -ne 0 ] || user="user root;"
  [ -z "$log" ] || access="log_format e2e '$log'; access_log $work/access.log e2e;"
  mkdir -p "$work/tmp"
  cat >"$work/nginx.conf" <<CONF
worker_processes $workers; daemon off; pid $work/nginx.pid; error_log $work/error.log warn; $user
events { worker_connections $connections; }
http {
  $access
  client_body_temp_path $work/tmp;
  $http
  server {
    $listen
    ssl_certificate $work/server.pem; ssl_certificate_key $work/server.key;
    root $www;
    $server
  }
}
CONF
}
