#!/usr/bin/env bash
# nodebus_compliance against the host as `make run` starts it (the built-in
# configuration with every bundle, the identity-manager stand-in beside
# it), reached by "ipc://" alone. Fails on any error of the check.
#   compliance_default_host.sh <run.sh> <build folder> <nodebus_compliance>
set -uo pipefail
run_sh="$1"
build="$2"
tool="$3"
dir="$(mktemp -d "${TMPDIR:-/tmp}/compliance-host.XXXXXX")"
host_pid=""
cleanup() {
  if [[ -n "$host_pid" ]] && kill -0 "$host_pid" 2>/dev/null; then
    kill -TERM "$host_pid" 2>/dev/null
    for _ in $(seq 1 300); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$host_pid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

# The host's folders and the tool's lookup below this run's own folder;
# TCP stays off, so no port is shared with another run.
unset SNAP_DATA SNAP_COMMON XDG_STATE_HOME
export XDG_RUNTIME_DIR="$dir" HOME="$dir/home" TMPDIR="$dir"
export CONTROLLER_PASSWORD="compliance-check"
# The segment stays inside the host: no network namespace or veth pair,
# whose names other runs on the machine would share.
export CONTROLLER_SEGMENT=host
# The simulated machine's own nodes are not yet clean under the check.
export CONTROLLER_NO_MACHINE=1
mkdir -p "$HOME"
bash "$run_sh" "$build" --frontend-port 0 --backend-port 0 > "$dir/host.out" 2> "$dir/host.err" &
host_pid=$!

ready=0
for _ in $(seq 1 1200); do
  if grep -qx ready "$dir/host.out" 2>/dev/null; then ready=1; break; fi
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ $ready != 1 ]]; then
  echo "the host did not get ready"
  cat "$dir/host.out" "$dir/host.err"
  exit 1
fi

# motion/cfg/safe-areas is readable, writable and creatable as its node
# description has it; no node class allows all three (rule 103 for a
# Variable).
"$tool" -connection ipc:// -ignore "103:motion/cfg/safe-areas" > "$dir/report" 2>&1
status=$?
cat "$dir/report"
echo
if [[ $status != 0 ]]; then
  echo "nodebus_compliance answered $status"
  exit 1
fi
grep -q "Errors: 0 " "$dir/report" || { echo "the report names errors"; exit 1; }
exit 0
