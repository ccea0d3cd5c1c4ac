#!/usr/bin/env bash
# scripts/run.sh twice on one base folder, as `make run` starts it: the
# second run is refused, with the reason, before it touches what the first
# one made (the segment's socket, the EtherCAT port of the configuration,
# the service token); a stop signal to the first run's whole group ends it
# with the host's own status, and its lock goes with it.
#   run_script_test.sh <run.sh> <build folder> <identity client's address hook>
set -uo pipefail
run_sh="$1"
build="$2"
idm_hook="$3"
for needed in machine/host.json platform/idm/idm_standin; do
  if [[ ! -e "$build/$needed" ]]; then
    echo "no $build/$needed: run.sh would start something else"
    exit 1
  fi
done
dir="$(mktemp -d "${TMPDIR:-/tmp}/run-script.XXXXXX")"
first=""
stop_first() {
  if [[ -n "$first" ]] && kill -0 "$first" 2>/dev/null; then
    kill -TERM -- "-$first" 2>/dev/null
    for _ in $(seq 1 300); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$first" 2>/dev/null
  fi
}
cleanup() {
  stop_first
  rm -rf "$dir"
}
trap cleanup EXIT

# Everything below this test's folder; TCP stays off, the segment in the
# host (a segment process needs a veth pair whose name every run shares).
unset SNAP_DATA SNAP_COMMON XDG_STATE_HOME CONTROLLER_NO_MACHINE CONTROLLER_NO_IDM
mkdir -p "$dir/home"
export XDG_RUNTIME_DIR="$dir/base" HOME="$dir/home" CONTROLLER_CERT_DIR="$dir/certificates" TMPDIR="$dir"
export CONTROLLER_PASSWORD="run-script" CONTROLLER_SEGMENT=host
# Port 443 is one for the whole machine: the stand-in takes a free port and
# the host finds it through the address hook (see run.sh).
export CONTROLLER_IDM_PORT=0 LD_PRELOAD="$idm_hook${LD_PRELOAD:+:$LD_PRELOAD}"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
base="$dir/base"

fail() {
  echo "$1"
  cat "$dir/first.out"
  tail -c 5000 "$dir/first.err"
  exit 1
}

setsid bash "$run_sh" "$build" --frontend-port 0 --backend-port 0 > "$dir/first.out" 2> "$dir/first.err" &
first=$!
deadline=$((SECONDS + 120))
until grep -qx ready "$dir/first.out" 2>/dev/null; do
  kill -0 "$first" 2>/dev/null && ((SECONDS < deadline)) || fail "the first run did not get ready"
  sleep 0.1
done

token="$(find "$base/data/service-token" -name '*.token' | head -1)"
instances="$base/common/solutions/activeConfiguration/comm.ethercat.master/config/instances.ini"
[[ -n "$token" && -S "$base/segment.sock" && -f "$instances" ]] || fail "the first run made no token, socket or configuration"
seen() { stat -c '%i %s %Y' "$base/segment.sock" "$token" "$instances" && cat "$token" "$instances"; }
before="$(seen)"

bash "$run_sh" "$build" --frontend-port 0 --backend-port 0 > "$dir/second.out" 2> "$dir/second.err"
status=$?
[[ $status == 1 ]] || fail "the second run answered $status: $(cat "$dir/second.err")"
grep -q "another run of the controller uses $base (process $first, holding $base/run.lock)" "$dir/second.err" ||
  fail "the second run did not say why: $(cat "$dir/second.err")"
[[ ! -s "$dir/second.out" ]] || fail "the second run started something: $(cat "$dir/second.out")"
[[ "$(seen)" == "$before" ]] || fail "the second run changed what the first one made"

kill -TERM -- "-$first"
wait "$first"
status=$?
first=""
[[ $status == 0 ]] || fail "the first run ended with $status after SIGTERM"
grep -qx "bundle stopped com.velorkelvane.comm.datalayer" "$dir/first.out" || fail "the host did not stop its bundles"
flock -n "$base/run.lock" true || fail "the run's lock outlived it"
echo "run.sh: a second run refused, the first stopped with status 0"
exit 0
