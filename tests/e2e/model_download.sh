#!/usr/bin/env bash
# The Windows build's model download under Wine, against real peers on 127.0.0.1: parallel
# ranges from nginx over HTTPS, the per-user Internet Settings written with `wine reg add`
# sending the requests through tinyproxy, their bypass list, and the direct flag skipping them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
e2e_name="model download e2e"
source tests/e2e/lib/preamble.sh
tool=$root/build/windows/tools/model-fetch/model-fetch.exe
e2e_require_built "$tool"
wine_prefix_ready
unset HTTPS_PROXY https_proxy NO_PROXY no_proxy HTTP_PROXY http_proxy ALL_PROXY all_proxy

e2e_work e2e-download
chmod 755 "$work"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
pids=()

cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  for v in ProxyEnable ProxyServer ProxyOverride; do wine reg delete "$key" /v "$v" /f >/dev/null 2>&1 || true; done
  [ -f "$work/settings.reg" ] && wine reg import "$(winepath -w "$work/settings.reg")" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
wine reg export "$key" "$(winepath -w "$work/settings.reg")" /y >/dev/null 2>&1 || true

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
wait_listening() { # pid port
  local i
  for i in $(seq 1 500); do
    kill -0 "$1" 2>/dev/null || return 1
    listening "$2" && return 0
    sleep 0.02
  done
  return 1
}

# Test certificate authority and a certificate for 127.0.0.1.
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $ec -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 -subj '/CN=Tallowick test CA' 2>/dev/null
openssl req $ec -keyout "$work/server.key" -out "$work/server.csr" -subj '/CN=127.0.0.1' 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' >"$work/ext.cnf"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -extfile "$work/ext.cnf" -out "$work/server.pem" 2>/dev/null

mkdir -p "$work/www/files" "$work/tmp"
size=21000000
head -c $size /dev/urandom >"$work/www/files/model.bin"
chmod 644 "$work/www/files/model.bin"

start_nginx() {
  nginx_conf --listen "127.0.0.1:$1" --log '$uri $status $http_range' --workers 2 --connections 256
  nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" >>"$work/nginx.out" 2>&1 &
  nginx_pid=$!
}
start_tinyproxy() {
  cat >"$work/tinyproxy.conf" <<CONF
Port $1
Listen 127.0.0.1
Timeout 60
LogFile "$work/tinyproxy.log"
LogLevel Connect
MaxClients 64
Allow 127.0.0.1
ConnectPort $nginx_port
CONF
  tinyproxy -d -c "$work/tinyproxy.conf" >>"$work/tinyproxy.out" 2>&1 &
  tinyproxy_pid=$!
}
start_on_free_port() { # name
  local port tries
  for tries in 1 2 3 4 5; do
    port=$(free_port)
    "start_$1" "$port"
    if wait_listening "$(eval echo "\$${1}_pid")" "$port"; then
      pids+=("$(eval echo "\$${1}_pid")")
      eval "${1}_port=$port"
      return 0
    fi
    kill "$(eval echo "\$${1}_pid")" 2>/dev/null || true
  done
  fail "$1 did not listen within 10 s on any of 5 free ports"
}
start_on_free_port nginx
start_on_free_port tinyproxy

url="https://127.0.0.1:$nginx_port/files/model.bin"
out="$work/out.bin"
out_win=$(winepath -w "$out")
connects() { grep -c "CONNECT 127.0.0.1:$nginx_port" "$work/tinyproxy.log" 2>/dev/null || true; }
fetch() { wine "$tool" fetch "$@" "$url" $size "$out_win"; }

echo "-- direct download in parallel ranges"
fetch >/dev/null || fail "direct download failed"
cmp -s "$out" "$work/www/files/model.bin" || fail "downloaded file differs"
ranged() { grep -c ' 206 bytes=' "$work/access.log" 2>/dev/null || true; }
for _ in $(seq 1 500); do [ "$(ranged)" -ge 6 ] && break; sleep 0.02; done  # nginx logs after answering
[ "$(ranged)" -eq 6 ] || fail "expected 6 ranged requests in nginx's log within 10 s: $(cat "$work/access.log")"

echo "-- per-user Internet Settings from the registry"
wine reg add "$key" /v ProxyEnable /t REG_DWORD /d 1 /f >/dev/null
wine reg add "$key" /v ProxyServer /t REG_SZ /d "http=127.0.0.1:9;https=127.0.0.1:$tinyproxy_port" /f >/dev/null
chosen=$(wine "$tool" proxy "$url" | tr -d '\r')
[ "$chosen" = "http://127.0.0.1:$tinyproxy_port" ] || fail "registry proxy not chosen: $chosen"
rm -f "$out"
fetch >/dev/null || fail "download through the registry proxy failed"
cmp -s "$out" "$work/www/files/model.bin" || fail "file through the proxy differs"
[ "$(connects)" -ge 1 ] || fail "tinyproxy saw no CONNECT: $(cat "$work/tinyproxy.log")"

echo "-- the direct flag skips the registry proxy"
before=$(connects)
fetch --direct >/dev/null || fail "direct download with a registry proxy failed"
[ "$(connects)" -eq "$before" ] || fail "the direct download went through the proxy"

echo "-- ProxyOverride sends the host direct"
wine reg add "$key" /v ProxyOverride /t REG_SZ /d "<local>;127.0.0.1" /f >/dev/null
chosen=$(wine "$tool" proxy "$url" | tr -d '\r')
[ "$chosen" = "direct" ] || fail "bypassed host still proxied: $chosen"
fetch >/dev/null || fail "download of a bypassed host failed"
[ "$(connects)" -eq "$before" ] || fail "a bypassed host went through the proxy"

echo "-- ProxyEnable 0 turns the setting off"
wine reg add "$key" /v ProxyOverride /t REG_SZ /d "" /f >/dev/null
wine reg add "$key" /v ProxyEnable /t REG_DWORD /d 0 /f >/dev/null
chosen=$(wine "$tool" proxy "$url" | tr -d '\r')
[ "$chosen" = "direct" ] || fail "disabled proxy still chosen: $chosen"
echo "model_download: passed"
