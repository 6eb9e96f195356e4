# Sourced by end-to-end tests that run inside a network namespace of their own: the calling
# script runs itself again inside the namespace, which is removed when that run ends.
#   enter_namespace NAME [--timeout SECONDS] [--hosts LINE] [-- ARGS...]
#       outside: creates NAME, runs "$0 ARGS..." inside it and exits with its status (a hung run
#       is ended after SECONDS; LINE becomes the namespace's own /etc/hosts); inside: returns
#   make_veth ADDRESS
#       inside: loopback up and a veth pair whose first end holds ADDRESS/24

# The run inside knows itself by the script it runs: NAME may differ there (a process id in it).
e2e_namespace_inside() { [ "${TALLOWICK_E2E_INSIDE:-}" = "$0" ]; }

enter_namespace() {
  local ns=$1 limit= hosts=
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --timeout) limit=$2; shift 2 ;;
      --hosts) hosts=$2; shift 2 ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  e2e_namespace_inside && return 0
  ip netns add "$ns"
  e2e_namespace_name=$ns
  trap 'ip netns del "$e2e_namespace_name" 2>/dev/null || true; rm -rf "/etc/netns/$e2e_namespace_name"' EXIT
  trap 'exit 130' INT TERM
  if [ -n "$hosts" ]; then
    # `ip netns exec` shows this file as /etc/hosts inside the namespace only.
    mkdir -p "/etc/netns/$ns"
    printf '%s\n' "$hosts" >"/etc/netns/$ns/hosts"
  fi
  local status=0
  if [ -z "$limit" ]; then
    TALLOWICK_E2E_INSIDE=$0 ip netns exec "$ns" bash "$0" "$@" || status=$?
    exit $status
  fi
  # A hung run must not hang the whole test run: its own cleanup runs on the TERM. timeout puts
  # the run in a process group of its own, which a Ctrl-C at the terminal does not reach, so the
  # interrupt is passed on (timeout hands it to the run) and the run's cleanup awaited.
  TALLOWICK_E2E_INSIDE=$0 timeout "$limit" ip netns exec "$ns" bash "$0" "$@" &
  e2e_namespace_run=$!
  trap 'kill -INT "$e2e_namespace_run" 2>/dev/null; wait "$e2e_namespace_run"; exit 130' INT TERM
  wait "$e2e_namespace_run" || status=$?
  [ "$status" != 124 ] || echo "$0: did not finish within $limit s (the last step above was under way)" >&2
  exit $status
}

make_veth() {
  ip link set lo up
  ip link add veth-e2e0 type veth peer name veth-e2e1
  ip addr add "$1/24" dev veth-e2e0
  ip link set veth-e2e0 up
  ip link set veth-e2e1 up
}
