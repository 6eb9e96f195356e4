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
  # A hung run must not hang the whole test run: its own cleanup runs on the TERM.
  TALLOWICK_E2E_INSIDE=$0 ${limit:+timeout "$limit"} ip netns exec "$ns" bash "$0" "$@" || status=$?
  exit $status
}

make_veth() {
  ip link set lo up
  ip link add veth-e2e0 type veth peer name veth-e2e1
  ip addr add "$1/24" dev veth-e2e0
  ip link set veth-e2e0 up
  ip link set veth-e2e1 up
}
