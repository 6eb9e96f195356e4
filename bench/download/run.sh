#!/usr/bin/env bash
# Download benchmark on 127.0.0.1: a 200 MB file from nginx over HTTPS, fetched by our `fetch`
# (host build of model-fetch), by aria2c with six 4 MiB-split connections and by one curl
# stream; once with nginx limiting every connection to 10 MB/s and once without a limit. Then
# `verify` against sha256sum on the same file. Prints each throughput and the ratios; best of
# $runs runs each.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
runs=${BENCH_RUNS:-3}
size=${BENCH_SIZE:-200000000}
tool=build/host/tools/model-fetch/model-fetch
[ -x "$tool" ] || bash scripts/build host >/dev/null
unset HTTPS_PROXY https_proxy NO_PROXY no_proxy HTTP_PROXY http_proxy ALL_PROXY all_proxy

work=$(mktemp -d "$root/build/bench-download.XXXXXX")
chmod 755 "$work"
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $ec -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 -subj '/CN=Tallowick bench CA' 2>/dev/null
openssl req $ec -keyout "$work/server.key" -out "$work/server.csr" -subj '/CN=127.0.0.1' 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' >"$work/ext.cnf"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -extfile "$work/ext.cnf" -out "$work/server.pem" 2>/dev/null

mkdir -p "$work/www/limited" "$work/www/open" "$work/tmp" "$work/out"
head -c "$size" /dev/urandom >"$work/www/open/model.bin"
chmod 644 "$work/www/open/model.bin"
ln "$work/www/open/model.bin" "$work/www/limited/model.bin"
digest=$(sha256sum "$work/www/open/model.bin" | cut -d' ' -f1)

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
user=""
[ "$(id -u)" -eq 0 ] && user="user root;"
cat >"$work/nginx.conf" <<CONF
worker_processes 4; daemon off; pid $work/nginx.pid; error_log $work/error.log warn; $user
events { worker_connections 512; }
http {
  access_log off;
  client_body_temp_path $work/tmp;
  sendfile on;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $work/server.pem; ssl_certificate_key $work/server.key;
    root $work/www;
    location /limited/ { limit_rate 10m; }
  }
}
CONF
nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
for _ in $(seq 1 500); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.02; done

now() { date +%s.%N; }
# Best (shortest) wall time of $runs runs of a command, in seconds.
best() {
  local best="" start end t
  for _ in $(seq 1 "$runs"); do
    rm -f "$work/out/"*
    start=$(now)
    "$@" >/dev/null 2>&1 || { echo "bench: failed: $*" >&2; exit 1; }
    end=$(now)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" -eq 1 ]; then best=$t; fi
  done
  echo "$best"
}
mbps() { echo "scale=1; $size / 1000000 / $1" | bc -l; }
ratio() { echo "scale=2; $2 / $1" | bc -l; }  # throughput ratio of the first to the second (times swapped)

ours() { "$tool" fetch --trust "$work/ca.pem" "$1" "$size" "$work/out/model.bin"; }
aria() { aria2c -q -x6 -s6 -k4M --ca-certificate="$work/ca.pem" --allow-overwrite=true -d "$work/out" -o model.bin "$1"; }
stream() { curl -sf --cacert "$work/ca.pem" -o "$work/out/model.bin" "$1"; }

for kind in limited open; do
  url="https://127.0.0.1:$port/$kind/model.bin"
  t_ours=$(best ours "$url")
  cmp -s "$work/out/model.bin" "$work/www/open/model.bin" 2>/dev/null || ours "$url" >/dev/null
  t_aria=$(best aria "$url")
  t_stream=$(best stream "$url")
  label=$([ $kind = limited ] && echo "10 MB/s per connection" || echo "no rate limit")
  echo "download, $label: fetch $(mbps "$t_ours") MB/s, aria2c -x6 -s6 -k4M $(mbps "$t_aria") MB/s, one curl stream $(mbps "$t_stream") MB/s"
  echo "  fetch/aria2c = $(ratio "$t_ours" "$t_aria"), fetch/one stream = $(ratio "$t_ours" "$t_stream")"
done

"$tool" fetch --trust "$work/ca.pem" "https://127.0.0.1:$port/open/model.bin" "$size" "$work/model.bin" >/dev/null
t_verify=$(best "$tool" verify "$size" "$digest" "$work/model.bin")
t_sum=$(best sha256sum "$work/model.bin")
echo "verify: $(mbps "$t_verify") MB/s, sha256sum $(mbps "$t_sum") MB/s, verify/sha256sum = $(ratio "$t_verify" "$t_sum")"
