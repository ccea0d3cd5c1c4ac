#!/usr/bin/env bash
# nodebus_compliance against the host as `make run` starts it: the simulated
# machine with every bundle of the build, its segment and its saved
# configuration, the identity-manager stand-in beside it, reached by
# "ipc://" alone (SNAP_DATA naming its folder) once the machine has booted, with both axes powered. Fails
# on any error of the check, and on any error line the host logs from its
# start through the check to its stop, the axes switched off before it.
#   compliance_default_host.sh <run.sh> <build folder> <nodebus_compliance> <dlcall> <identity client's address hook>
set -uo pipefail
run_sh="$1"
build="$2"
tool="$3"
dlcall="$4"
idm_hook="$5"
if [[ ! -f "$build/machine/host.json" ]]; then
  echo "no $build/machine/host.json: the simulated machine is not configured"
  exit 1
fi
dir="$(mktemp -d "${TMPDIR:-/tmp}/compliance-host.XXXXXX")"
host_pid=""
# stop_host [tenths of a second to wait for the host to end, default 300]
stop_host() {
  if [[ -n "$host_pid" ]] && kill -0 "$host_pid" 2>/dev/null; then
    kill -TERM "$host_pid" 2>/dev/null
    for _ in $(seq 1 "${1:-300}"); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
    # A host that did not stop goes with its whole group.
    kill -KILL -- "-$host_pid" 2>/dev/null
    wait "$host_pid" 2>/dev/null
  fi
  host_pid=""
}
cleanup() {
  stop_host
  rm -rf "$dir"
}
trap cleanup EXIT

# The host's folders and the tool's lookup below this run's own folder;
# TCP stays off, so no port is shared with another run.
unset SNAP_DATA SNAP_COMMON XDG_STATE_HOME CONTROLLER_NO_MACHINE CONTROLLER_NO_IDM
export TMPDIR="$dir"
export CONTROLLER_PASSWORD="compliance-check"
# The segment's bundle attaches the drives inside the host, as in the
# whole-machine test: a segment process needs a veth pair, whose fixed name
# every run on the machine shares. Its nodes are the same either way.
export CONTROLLER_SEGMENT=host
# Port 443 is one for the whole machine: the stand-in takes a free port and
# the host finds it through the address hook (see run.sh).
export CONTROLLER_IDM_PORT=0 LD_PRELOAD="$idm_hook${LD_PRELOAD:+:$LD_PRELOAD}"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# The fieldbus in OP, the axis profiles and the kernel running and the
# axes made: only then does the tree hold every node of the machine.
booted() {
  "$dlcall" read fieldbuses/ethercat/master/instances/m1/admin/fieldbus_status/master_state 2>/dev/null |
    grep -q '"currentState": *"op"' &&
    "$dlcall" read axisprofile/system/opstate/actual 2>/dev/null | grep -q '"Running"' &&
    "$dlcall" read motion/state/opstate 2>/dev/null | grep -q '"Running"' &&
    "$dlcall" browse motion/axs 2>/dev/null | tr -d ' \n' | grep -q '"value":\["'
}

# Starts the host in a fresh folder of its own and waits for the booted
# machine: 0 booted, 1 not ready or not booted, 2 the instance refused OP.
run=""
start_machine() {
  run="$dir/run$1"
  mkdir -p "$run/home"
  export XDG_RUNTIME_DIR="$run" HOME="$run/home" CONTROLLER_CERT_DIR="$run/certificates"
  # Under umask 000, as some users have it: run.sh, the host and the
  # stand-ins set the modes of what they make themselves.
  (umask 000 && exec setsid bash "$run_sh" "$build" --frontend-port 0 --backend-port 0) > "$run/host.out" 2> "$run/host.err" &
  host_pid=$!
  local deadline=$((SECONDS + 120))
  until grep -qx ready "$run/host.out" 2>/dev/null; do
    kill -0 "$host_pid" 2>/dev/null && ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
  deadline=$((SECONDS + 60))
  until booted; do
    grep -q "refused the switch to OPERATING" "$run/host.out" "$run/host.err" && return 2
    kill -0 "$host_pid" 2>/dev/null && ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
  return 0
}

fail() {
  echo "$1"
  cat "$run/host.out"
  tail -c 20000 "$run/host.err"
  exit 1
}

start_machine 1
status=$?
[[ $status == 2 ]] && fail "the EtherCAT instance refused OPERATING"
[[ $status == 0 ]] || fail "the machine did not boot"
# Nothing but the host's endpoints and the segment's control socket (0660,
# for the host's group) may be written by others.
open_entries="$(find "$run" -perm /022 ! -type l ! \( -type s -perm 0660 \( -path '*/.datalayer/*' -o -name segment.sock \) \) 2>/dev/null)"
[[ -z "$open_entries" ]] || fail "others can write: $open_entries"

# motion/cfg/safe-areas is readable, writable and creatable as its node
# description has it; no node class allows all three (rule 103 for a
# Variable).
# The EtherCAT instance's time-sync subscription has the id
# "fieldbuses/ethercat/master/<instance>": listed by the broker below the
# client's subscriptions, its slashes make an address deeper than the
# one-segment pattern that describes a subscription (rules 1 and 3).
subscription='datalayer/subscriptions/clients/[^/]+/subscriptions/fieldbuses/ethercat/master/[^/]+'
for axis in X1 X2; do
  "$dlcall" create "motion/axs/$axis/cmd/power" true > /dev/null || fail "$axis refused the power"
done
# The axis profile names its node's type for create, read and write on
# every node and sets no browse flag; its profile list and profiles are
# resources that take a create, and the states below its state command are
# requests like the command itself.
axisprofile='32:axisprofile/.*;35:axisprofile/.*;38:axisprofile/.*;603:axisprofile/.*;604:axisprofile/system/opstate/cmd'
axisprofile+=';202:axisprofile/profiles(/[^/]+)?'
SNAP_DATA="$run" "$tool" -connection ipc:// -ignore "103:motion/cfg/safe-areas;1:$subscription;3:$subscription;$axisprofile" > "$dir/report" 2>&1
status=$?
cat "$dir/report"
echo
if [[ $status != 0 ]]; then
  echo "nodebus_compliance answered $status"
  exit 1
fi
grep -q "Errors: 0 " "$dir/report" || { echo "the report names errors"; exit 1; }
# A clean stop switches the axes off first: with an axis powered the motion
# system leaves "Running" for "Error" and names that axis as an error.
for axis in X1 X2; do
  "$dlcall" create "motion/axs/$axis/cmd/power" false > /dev/null || fail "$axis refused the power off"
done
deadline=$((SECONDS + 30))
until "$dlcall" read motion/axs/X1/state/opstate/plcopen 2>/dev/null | grep -q '"DISABLED"' &&
  "$dlcall" read motion/axs/X2/state/opstate/plcopen 2>/dev/null | grep -q '"DISABLED"'; do
  ((SECONDS < deadline)) || fail "the axes did not switch off"
  sleep 0.1
done
stop_host
# Error lines of a healthy run that stay: the first start's retain size
# read before the PLC made its chunk (once), the persistence's account
# of a configuration or application folder that is not there yet, which
# the motion, oscilloscope and PLC property reads take for an empty one,
# the end of each task-properties change of the EtherCAT master's callable,
# and the last wake-up of the PLC's IEC client's request thread when that
# client ends.
healthy_browse="ERR comm\.datalayer\.persistence: (Failed to browse directory |Browse directory |Browsing directory )"
healthy_browse+="'[^']*(/Kinematics|/Flexprofiles|/Probe|/Pointtables|oscilloscope/|plc/run/|plc/src)'"
healthy_browse+="|ERR comm\.ethercat\.master-instances\.[^:]+: OnTaskPropertiesChange \("
healthy_browse+="|ERR plc\.nodes\.rt: No queue data available \("
errors="$(grep -E '^(\S+ )?ERR[: ]' "$run/host.err" | grep -v -E "$healthy_browse" |
  awk '!seen && /ERR plc\.sysint\.rt: Failed to read node .datalayer\/retain\/chunks\/plc\/admin\/retain. result = DL_INVALID_ADDRESS/ { seen = 1; next } { print }')"
[[ -z "$errors" ]] || fail "the host logged errors:
$errors"
exit 0
