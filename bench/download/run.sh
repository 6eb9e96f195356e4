#!/usr/bin/env bash
# Download benchmark on 127.0.0.1: a 200 MB file from nginx over HTTPS, fetched by our `fetch`
# (host build of model-fetch), by aria2c with six 4 MiB-split connections, by curl with six
# equal ranges in parallel and by one curl stream. With nginx limiting every connection to
# 10 MB/s: direct, through tinyproxy (HTTP CONNECT) and through dante (SOCKS5; aria2c speaks no
# SOCKS, so only the curl peers run there); then direct without a limit. Our fetch prints each
# worker's ranges, bytes and time span (of its fastest run), so the ratio can be explained.
# Finally `verify` against sha256sum on the same file. The sides are interleaved in every run,
# clients and servers pinned to separate processors; each figure is the minimum and the median
# of $runs runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
e2e_name="download bench"
source tests/e2e/lib/preamble.sh
runs=${BENCH_RUNS:-3}
size=${BENCH_SIZE:-200000000}
client_cpus=${BENCH_CLIENT_CPUS:-0-5}
server_cpus=${BENCH_SERVER_CPUS:-6-11}
tool=build/host/tools/model-fetch/model-fetch
[ -x "$tool" ] || bash scripts/build host >/dev/null
unset HTTPS_PROXY https_proxy NO_PROXY no_proxy HTTP_PROXY http_proxy ALL_PROXY all_proxy

e2e_work bench-download
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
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

wait_port() { for _ in $(seq 1 500); do (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return; sleep 0.02; done; }

port=$(free_port)
nginx_conf --listen "127.0.0.1:$port" --workers 4 --connections 512 --http "sendfile on;" \
  --server "location /limited/ { limit_rate 10m; }"
taskset -c "$server_cpus" nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
pids+=($!)
wait_port "$port"

tinyproxy_port=$(free_port)
cat >"$work/tinyproxy.conf" <<CONF
Port $tinyproxy_port
Listen 127.0.0.1
Timeout 60
LogLevel Error
MaxClients 64
Allow 127.0.0.1
ConnectPort $port
CONF
taskset -c "$server_cpus" tinyproxy -d -c "$work/tinyproxy.conf" >"$work/tinyproxy.out" 2>&1 &
pids+=($!)
wait_port "$tinyproxy_port"

dante_port=$(free_port)
{
  echo "logoutput: $work/danted.log"
  echo "internal: 127.0.0.1 port = $dante_port"
  echo "external: 127.0.0.1"
  echo "socksmethod: none"
  echo "clientmethod: none"
  [ -n "$root_user" ] && printf 'user.privileged: root\nuser.unprivileged: root\n'
  echo "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }"
  echo "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect }"
} >"$work/danted.conf"
taskset -c "$server_cpus" danted -f "$work/danted.conf" -p "$work/danted.pid" >"$work/danted.out" 2>&1 &
pids+=($!)
wait_port "$dante_port"

# The proxy of the current path, for each client's own way of naming it.
via=direct
our_proxy() { case $via in tinyproxy) echo "http://127.0.0.1:$tinyproxy_port" ;; dante) echo "socks5://127.0.0.1:$dante_port" ;; esac; }
curl_proxy() { case $via in tinyproxy) echo "-x http://127.0.0.1:$tinyproxy_port" ;; dante) echo "--socks5-hostname 127.0.0.1:$dante_port" ;; esac; }

ours() { HTTPS_PROXY=$(our_proxy) taskset -c "$client_cpus" "$tool" fetch --trust "$work/ca.pem" "$1" "$size" "$work/out/model.bin"; }
aria() {
  local proxy=()
  [ $via = tinyproxy ] && proxy=(--all-proxy="http://127.0.0.1:$tinyproxy_port")
  taskset -c "$client_cpus" aria2c -q -x6 -s6 -k4M --ca-certificate="$work/ca.pem" --allow-overwrite=true \
    "${proxy[@]}" -d "$work/out" -o model.bin "$1"
}
# Six equal ranges at once: the ideal split of six connections.
curl6() {
  local args=() part=$(((size + 5) / 6)) i
  for i in 0 1 2 3 4 5; do
    [ $i -gt 0 ] && args+=(--next)
    args+=(-sf --cacert "$work/ca.pem" $(curl_proxy) -r "$((i * part))-$(((i + 1) * part - 1))" -o "$work/out/part$i" "$1")
  done
  taskset -c "$client_cpus" curl -Z --parallel-max 6 "${args[@]}"
}
stream() { taskset -c "$client_cpus" curl -sf --cacert "$work/ca.pem" $(curl_proxy) -o "$work/out/model.bin" "$1"; }

now() { date +%s.%N; }
# Runs one side once; appends its seconds to $work/times.<side> and keeps the output of its
# fastest run in $work/fastest.<side>.
run_side() {
  local side=$1 start end t
  shift
  rm -f "$work/out/"*
  start=$(now)
  "$@" >"$work/last.out" 2>&1 || { echo "bench: failed: $side $* ($(tail -1 "$work/last.out"))" >&2; exit 1; }
  end=$(now)
  t=$(echo "$end - $start" | bc -l)
  if [ ! -s "$work/times.$side" ] || [ "$(echo "$t < $(sort -g "$work/times.$side" | head -1)" | bc -l)" -eq 1 ]; then
    cp "$work/last.out" "$work/fastest.$side"
  fi
  echo "$t" >>"$work/times.$side"
}
minimum() { sort -g "$work/times.$1" | head -1; }
median() { sort -g "$work/times.$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mbps() { echo "scale=1; $size / 1000000 / $1" | bc -l; }
ratio() { echo "scale=2; $2 / $1" | bc -l; }  # throughput ratio of the first to the second (times swapped)
figure() { echo "$1 $(mbps "$(minimum "$1")") MB/s best, $(mbps "$(median "$1")") median"; }

# One benchmark path: every side $runs times, interleaved.
bench_path() {
  local label=$1 url=$2 sides=$3 side
  rm -f "$work"/times.* "$work"/fastest.*
  for _ in $(seq 1 "$runs"); do
    for side in $sides; do run_side "$side" "$side" "$url"; done
  done
  echo "download, $label:"
  for side in $sides; do echo "  $(figure "$side")"; done
  local line="  fetch/stream = $(ratio "$(minimum ours)" "$(minimum stream)") best, $(ratio "$(median ours)" "$(median stream)") median"
  for side in $sides; do
    case $side in aria | curl6) line+=", fetch/$side = $(ratio "$(minimum ours)" "$(minimum "$side")") best, $(ratio "$(median ours)" "$(median "$side")") median" ;; esac
  done
  echo "$line"
  echo "  fetch's fastest run, per worker:"
  grep -E '^(first range|worker)' "$work/fastest.ours" | awk -v size="$size" '{
    ranges = $(NF - 8); bytes = $(NF - 6); from = $(NF - 4); to = $(NF - 1)
    printf "    %-12s %2d ranges, %6.1f MB in %5.2f s (%.2f s to %.2f s), %.1f MB/s\n", $0 ~ /^first/ ? "first range:" : $1 " " $2,
      ranges, bytes / 1e6, to - from, from, to, (to > from) ? bytes / 1e6 / (to - from) : 0
  }'
}

url() { echo "https://127.0.0.1:$port/$1/model.bin"; }
ours "$(url limited)" >/dev/null && cmp -s "$work/out/model.bin" "$work/www/open/model.bin" || { echo "bench: fetch gave a wrong file" >&2; exit 1; }
via=direct
bench_path "10 MB/s per connection" "$(url limited)" "ours aria curl6 stream"
via=tinyproxy
bench_path "10 MB/s per connection, through tinyproxy" "$(url limited)" "ours aria curl6 stream"
via=dante
bench_path "10 MB/s per connection, through dante (SOCKS5)" "$(url limited)" "ours curl6 stream"
via=direct
bench_path "no rate limit" "$(url open)" "ours aria curl6 stream"

"$tool" fetch --trust "$work/ca.pem" "$(url open)" "$size" "$work/model.bin" >/dev/null
rm -f "$work"/times.*
for _ in $(seq 1 "$runs"); do
  run_side verify "$tool" verify "$size" "$digest" "$work/model.bin"
  run_side sha256sum sha256sum "$work/model.bin"
done
echo "verify: $(figure verify), $(figure sha256sum), verify/sha256sum = $(ratio "$(minimum verify)" "$(minimum sha256sum)") best"
