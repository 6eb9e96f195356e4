#!/usr/bin/env bash
# `scripts/run --sandbox` as a newcomer runs it: once to the end (Notepad must hold the typed
# sentences and the spoken one, every reply and screenshot must be there), once interrupted as
# Ctrl-C in a terminal would (SIGINT to its whole process group). After each run no network
# namespace, Wine prefix or process of it may be left. Its processes are known by a variable in
# their environment. Needs root (ip netns) and the host and Windows builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_name="sandbox e2e"
source "$root/tests/e2e/lib/preamble.sh"
shots=$root/build/run/sandbox
latin="Hello from the sandbox, sent by tallowick-phone."
chinese="你好，这句话来自手机。"
# The spoken sentence is drawn from the speech model's whole vocabulary by a fixed seed.
spoken=$(python3 "$root/tests/speech/phrases.py" en sandbox-say 1 2 4)

e2e_require_root
e2e_require_built "$testExe" "$typingProbe" "$phone"

e2e_work e2e-sandbox
logs=$work
mark=tallowick-sandbox-e2e-$$
runPid=
# A run that outlives a failed check is interrupted like the second one, so it cleans up.
endRun() {
  if [ -n "$runPid" ] && kill -0 "$runPid" 2>/dev/null; then
    kill -INT -- "-$runPid" 2>/dev/null || true
    waitExit 60 || kill -KILL -- "-$runPid" 2>/dev/null || true
  fi
  rm -rf "$logs"
}
trap endRun EXIT
trap 'exit 130' INT TERM

# Job control puts each run in a process group of its own, as a command started from a terminal.
# That alone keeps an ignored SIGINT ignored: this test started in the background by a shell
# without job control (as a CI job may be) passes it on, bash cannot trap a signal ignored at its
# start, and the run's shells would go on while Xvfb and Wine, which catch SIGINT themselves, end.
# So the run gets SIGINT's default action back.
set -m
startRun() { # LOG
  env --default-signal=INT TALLOWICK_SANDBOX_MARK="$mark" bash "$root/scripts/run" --sandbox >"$1" 2>&1 &
  runPid=$!
}
waitExit() { # SECONDS: until the run has ended; its status in $runStatus
  local end=$((SECONDS + $1))
  while kill -0 "$runPid" 2>/dev/null; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.5
  done
  runStatus=0
  wait "$runPid" || runStatus=$?
}
marked() { # the processes that carry this test's mark
  local p
  for p in /proc/[0-9]*; do
    if tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qx "TALLOWICK_SANDBOX_MARK=$mark"; then
      echo "${p#/proc/} $(tr '\0' ' ' 2>/dev/null <"$p/cmdline")"
    fi
  done
}
leftovers() { # LOG: what the run that wrote LOG left behind
  local prefix
  if ip netns list | grep -q "^tallowick-sandbox-$runPid\b"; then echo "namespace tallowick-sandbox-$runPid"; fi
  prefix=$(sed -n 's/^Wine prefix \(.*\) and display .*/\1/p' "$1")
  if [ -n "$prefix" ] && [ -e "$prefix" ]; then echo "prefix $prefix"; fi
  marked
}
checkNothingLeft() { # LOG
  local end=$((SECONDS + 15)) left
  while left=$(leftovers "$1") && [ -n "$left" ]; do
    [ $SECONDS -lt $end ] || fail "left behind: $left"
    sleep 0.5
  done
}
replied() { grep -qF -- "   < $1" "$log"; }

step "a whole run types the three sentences into Notepad and prints every reply"
log=$logs/whole.log
startRun "$log"
waitExit 900 || fail "the sandbox did not end within 15 minutes: $(tail -5 "$log")"
[ "$runStatus" = 0 ] || fail "the sandbox ended with status $runStatus: $(tail -15 "$log")"
grep -q '^Wine prefix ' "$log" || fail "the sandbox did not name its prefix"
grep -q '   < {"app":"notepad","platform":"windows","submit":"0","whisper":"1","whisperEngine":"whisper.cpp"}' "$log" \
  || fail "no status reply: $(grep -A2 -- '-- status' "$log")"
grep -Eq '^   < \{"app":"notepad","token":"[0-9a-f]{32}"\}$' "$log" || fail "no begin reply"
[ "$(grep -cx '   < {"app":"notepad"}' "$log")" -ge 6 ] || fail "fewer than six typing replies: $(grep '   < ' "$log")"
grep -qxF "   | $latin" "$log" || fail "Notepad's Latin sentence was not read back: $(grep '   | ' "$log")"
grep -qxF "   | $chinese" "$log" || fail "Notepad's Chinese sentence was not read back: $(grep '   | ' "$log")"
grep -qxF "   | $spoken" "$log" || fail "Notepad's spoken sentence was not read back: $(grep -A8 -- '-- say' "$log")"
for name in window pairing-code notepad status begin text-latin text-chinese say shortcut; do
  shot=$(ls "$shots"/[0-9][0-9]-"$name".png 2>/dev/null | head -n1)
  [ -n "$shot" ] && [ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "no screenshot $name"
done
checkNothingLeft "$log"
echo "   $(grep -c '^   \$ tallowick-phone' "$log") phone runs, $(ls "$shots" | wc -l) screenshots, nothing left behind"

step "Ctrl-C while the receiver runs removes everything"
log=$logs/interrupted.log
startRun "$log"
end=$((SECONDS + 300))
until grep -q -- '^-- Notepad starts' "$log" 2>/dev/null; do  # the run makes its log as it starts
  kill -0 "$runPid" 2>/dev/null || fail "the sandbox ended early: $(tail -5 "$log")"
  [ $SECONDS -lt $end ] || fail "the sandbox never got to Notepad: $(tail -5 "$log")"
  sleep 0.5
done
[ -n "$(marked)" ] || fail "the running sandbox's processes carry no mark, so the leftover check would see nothing"
kill -INT -- "-$runPid"
waitExit 60 || fail "the sandbox did not end within 60 s of Ctrl-C"
[ "$runStatus" = 130 ] || fail "after Ctrl-C the status was $runStatus: $(tail -5 "$log")"
checkNothingLeft "$log"
runPid=
echo "sandbox e2e: all checks passed"
