#!/usr/bin/env bash
# Starts the controller's host from a build folder: the data layer, then the
# bundles of its built-in configuration. Further arguments go to the host
# (for example --config FILE, --help).
#
# On a device the identity manager is a service of its own; here its
# stand-in is started beside the host, so that the PLC finds it, and is
# stopped with it. CONTROLLER_NO_IDM=1 leaves it out. It listens where the
# host's identity client looks, the device's port 443 of 127.0.0.1, which
# takes root (or the right to bind low ports). Tests that start several
# hosts at once give each stand-in a port of its own (CONTROLLER_IDM_PORT=0
# takes a free one) and preload the identity client's address hook into
# the host, which then reads the stand-in's address from
# COMM_IDM_CLIENT_ADDRESS.
#
# The stand-in knows one user, for TCP clients to get a token:
# CONTROLLER_USER (default "admin") with the password CONTROLLER_PASSWORD;
# without it, a password is made on the first run, printed once and kept
# in <data>/identity-manager/<user>.password (mode 0600), where <data> is
# SNAP_DATA or "data" below the host's base folder.
set -euo pipefail
build="${1:-build}"
shift || true
host="$build/platform/host/datalayer_host"
idm="$build/platform/idm/idm_standin"

# Folders (and what is copied into them) get 0750 at most whatever the
# umask: the host refuses a base folder others can write, and nobody else
# may swap what lies in it.
own_mkdir() { (umask 027 && mkdir -p "$@"); }
own_cp() { (umask 027 && cp "$@"); }

# The host's base folder, by the host's own rule (see its --help).
base=""
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  if [[ "${args[i]}" == --base-dir && $((i + 1)) -lt ${#args[@]} ]]; then base="${args[i + 1]}"; fi
done
if [[ -z "$base" ]]; then
  if [[ -n "${SNAP_DATA:-}" ]]; then base="$SNAP_DATA"
  elif [[ -n "${XDG_RUNTIME_DIR:-}" ]]; then base="$XDG_RUNTIME_DIR"
  elif [[ -n "${XDG_STATE_HOME:-}" ]]; then base="$XDG_STATE_HOME/datalayer"
  else base="${HOME:-/var/lib}/.local/state/datalayer"
  fi
fi

# One run per base folder: a second one is refused before it touches
# anything of the first (its segment's socket, its configuration, its
# service token). The lock is held as long as this run or its host lives;
# a host started otherwise holds the broker's lock.
[[ -d "$base" ]] || own_mkdir "$base"
run_lock="$base/run.lock"
refuse() {
  echo "make run: $1; stop it first, or give this run a base folder and ports of its own:" \
    "make run ARGS=\"--base-dir DIR --frontend-port PORT --backend-port PORT\"" >&2
  exit 1
}
if [[ -L "$run_lock" ]]; then refuse "$run_lock is a link, not this run's lock"; fi
# This user's alone, whatever the umask.
run_umask="$(umask)"
umask 077
exec {run_lock_fd}>>"$run_lock"
umask "$run_umask"
if ! flock -n "$run_lock_fd"; then
  refuse "another run of the controller uses $base (process $(head -c 32 "$run_lock" 2>/dev/null | tr -cd '0-9'), holding $run_lock)"
fi
broker_lock="$base/.datalayer/broker.lock"
if [[ -f "$broker_lock" && ! -L "$broker_lock" ]] && ! flock -n -s "$broker_lock" true; then
  refuse "a host already serves $base (it holds $broker_lock)"
fi
printf '%s\n' "$$" > "$run_lock"

# The host's status is the run's: a stop signal is passed on to it, and
# the wait it cut short is taken up again for the host's own status. One
# before the host runs ends the run before it starts the host.
stop_requested=0
host_pid=""
trap 'stop_requested=1; if [[ -n "$host_pid" ]]; then kill -TERM "$host_pid" 2>/dev/null || true; fi' INT TERM
# What the run started goes at its end, the last started first. A step of
# the start that the stop signal ended is the stop, not a failure.
cleanups=()
finish() {
  local status=$? step
  for step in "${cleanups[@]}"; do "$step"; done
  if ((stop_requested && status > 128)); then status=0; fi
  exit "$status"
}
trap finish EXIT
start_host() {
  if ((stop_requested)); then exit 0; fi
  "$host" "$@" &
  host_pid=$!
}
wait_for_host() {
  local status again
  while :; do
    status=0
    wait "$host_pid" || status=$?
    kill -0 "$host_pid" 2>/dev/null || break
    # Cut short by a signal while the host still stops.
    sleep 0.2
  done
  # A host that ended while the wait was cut short: its own status (127:
  # the wait had it already).
  if ((status > 128)); then
    again=0
    wait "$host_pid" || again=$?
    if ((again != 127)); then status=$again; fi
  fi
  return "$status"
}

# --- the simulated machine -------------------------------------------------
# Without --config the host starts the simulated machine of machine/: every
# bundle of the build, its segment of two drives and the saved configuration
# of machine/activeConfiguration, which seeds the host's active
# configuration where that has no file of the same name yet (what a user
# saved stays). CONTROLLER_NO_MACHINE=1 starts the host's built-in
# configuration instead.
machine_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../machine" && pwd)"
if [[ "${CONTROLLER_NO_MACHINE:-0}" != 1 && -f "$build/machine/host.json" && " $* " != *" --config "* ]]; then
  machine_base="$base"
  machine_common="${SNAP_COMMON:-$machine_base/common}"
  machine_active="$machine_common/solutions/activeConfiguration"
  own_mkdir "$machine_active" "$machine_common/plc/machine"
  own_cp -rn "$machine_dir/activeConfiguration/." "$machine_active/"
  own_cp -rn "$machine_dir/plc/." "$machine_common/plc/machine/"
  # The segment as a process of its own on a veth pair whose far end lies
  # in a network namespace, where this user may make one; else the segment
  # inside the host on "lo". CONTROLLER_SEGMENT=host keeps it in the host.
  machine_port=lo
  # The segment's test aids (`dlcall segment fault 0 0x2310`) go to this
  # socket, mode 0660: the host's user and group only. One left by a host
  # that was killed goes first.
  machine_control="$machine_base/segment.sock"
  if [[ -S "$machine_control" ]]; then rm -f "$machine_control"; fi
  machine_ns="controller-seg-$$"
  machine_sim="$build/platform/ecat/segment/ecat_segment_sim"
  if [[ "${CONTROLLER_SEGMENT:-}" != host && -x "$machine_sim" ]] && ! ip link show ecat-sim0 >/dev/null 2>&1 &&
     ip netns add "$machine_ns" 2>/dev/null; then
    if ip link add ecat-sim0 type veth peer name ecat-seg0 netns "$machine_ns" 2>/dev/null &&
       ip netns exec "$machine_ns" ip link set ecat-seg0 up && ip link set ecat-sim0 up; then
      sysctl -qw net.ipv6.conf.ecat-sim0.disable_ipv6=1 2>/dev/null || true
      # A session of its own: Ctrl-C stops the host, which stops the master
      # while its drives still answer; the segment goes after it.
      ip netns exec "$machine_ns" setsid "$machine_sim" --ifname ecat-seg0 --segment "$machine_dir/segment.json" \
        --control "$machine_control" {run_lock_fd}>&- &
      machine_sim_pid=$!
      machine_port=ecat-sim0
    else
      ip netns del "$machine_ns" 2>/dev/null || true
    fi
  fi
  machine_cleanup() {
    if [[ -n "${machine_sim_pid:-}" ]]; then
      kill "$machine_sim_pid" 2>/dev/null || true
      wait "$machine_sim_pid" 2>/dev/null || true
      ip link del ecat-sim0 2>/dev/null || true
      ip netns del "$machine_ns" 2>/dev/null || true
    fi
  }
  cleanups=(machine_cleanup "${cleanups[@]}")
  # Only the simulated machine's own port is switched; a port a user set stays.
  sed -i -E "s/^Port=(lo|ecat-sim0)\$/Port=$machine_port/" "$machine_active/comm.ethercat.master/config/instances.ini"
  # The machine's host configuration with the segment's place: inside the
  # host on "lo" with its control socket, or none where the segment program
  # serves the veth pair.
  machine_config="$machine_base/machine-host.json"
  [[ -d "$machine_base" ]] || own_mkdir "$machine_base"
  machine_json_control=$(printf '%s' "$machine_control" | sed -e 's/[\\"]/\\&/g')
  if [[ "$machine_port" == lo ]]; then
    machine_props=("    \"machine.segment.port\": \"lo\"," "    \"machine.segment.control\": \"$machine_json_control\",")
  else
    machine_props=("    \"machine.segment.port\": \"none\",")
  fi
  (umask 077 && while IFS= read -r line; do
     printf '%s\n' "$line"
     if [[ "$line" == '  "properties": {' ]]; then printf '%s\n' "${machine_props[@]}"; fi
   done < "$build/machine/host.json" > "$machine_config.tmp" && mv "$machine_config.tmp" "$machine_config")
  # "ready" once the motion system runs: its commands are taken from then on.
  set -- --config "$machine_config" --ready-node motion/state/opstate=Running "$@"
  echo "simulated machine: configuration in $machine_active, segment on $machine_port, test aids on $machine_control"
fi
# ---------------------------------------------------------------------------

# The identity client looks at port 443, which only root (or a lowered
# unprivileged-port start) may bind; without that right the host starts
# without the stand-in rather than not at all.
idm_port="${CONTROLLER_IDM_PORT:-443}"
if [[ ! "$idm_port" =~ ^[0-9]{1,5}$ ]] || ((10#$idm_port > 65535)); then echo "CONTROLLER_IDM_PORT: a port number" >&2; exit 2; fi
idm_port=$((10#$idm_port))
may_bind_idm_port() {
  [[ "$(id -u)" == 0 ]] && return 0
  local first
  first="$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)"
  ((idm_port == 0 || idm_port >= first))
}
if [[ "${CONTROLLER_NO_IDM:-0}" != 1 && -x "$idm" ]] && ! may_bind_idm_port; then
  echo "no right to bind port $idm_port of 127.0.0.1 for the identity-manager stand-in (run as root to have it)" >&2
  CONTROLLER_NO_IDM=1
fi
if [[ "${CONTROLLER_NO_IDM:-0}" == 1 || ! -x "$idm" ]]; then
  echo "no identity manager: the PLC's start waits 60 s for one," \
    "then goes on without its users and groups; the host is ready after that"
  # The segment process and its veth pair go when the host has ended.
  if [[ -z "${machine_sim_pid:-}" ]]; then
    if ((stop_requested)); then exit 0; fi
    exec "$host" "$@"
  fi
  start_host "$@"
  wait_for_host && exit 0 || exit $?
fi

# The folders the host takes (see its --help).
data="${SNAP_DATA:-$base/data}"
export SNAP_NAME="${SNAP_NAME:-controller}"

run_dir="$(mktemp -d "${TMPDIR:-/tmp}/controller-idm.XXXXXX")"
idm_pid=""
cleanup() {
  if [[ -n "$idm_pid" ]]; then kill "$idm_pid" 2>/dev/null || true; wait "$idm_pid" 2>/dev/null || true; fi
  rm -rf "$run_dir"
}
cleanups=(cleanup "${cleanups[@]}")

# A fresh service token each run, readable by this user only: the host's
# clients present it to the identity manager.
token_dir="$data/service-token/$SNAP_NAME"
# The stand-in's certificate stays in one folder of this user across starts
# and hosts (CONTROLLER_CERT_DIR moves it). Every host started here trusts
# it, besides the system's certificates: a forward with a user and password
# to another host of this user logs in at that host's stand-in.
cert_dir="${CONTROLLER_CERT_DIR:-${XDG_DATA_HOME:-${HOME:-/var/lib}/.local/share}/controller/certificates}"
own_mkdir "$token_dir" "$cert_dir"
chmod 700 "$token_dir" "$cert_dir"
system_certs="$(openssl version -d 2>/dev/null | sed -n 's/^OPENSSLDIR: "\(.*\)"$/\1/p')"
export SSL_CERT_DIR="${SSL_CERT_DIR:-${system_certs:-/usr/lib/ssl}/certs}:$cert_dir"
(umask 077 && head -c 32 /dev/urandom | base64 | tr -d '/+=\n' > "$token_dir/$SNAP_NAME.token")

user="${CONTROLLER_USER:-admin}"
if [[ ! "$user" =~ ^[A-Za-z0-9._-]+$ ]]; then echo "CONTROLLER_USER: letters, digits, '.', '_' and '-' only" >&2; exit 2; fi
if [[ -n "${CONTROLLER_PASSWORD:-}" ]]; then
  password_file="$run_dir/password"
  (umask 077 && printf '%s' "$CONTROLLER_PASSWORD" > "$password_file")
else
  password_file="$data/identity-manager/$user.password"
  if [[ ! -s "$password_file" ]]; then
    own_mkdir "$data/identity-manager"
    chmod 700 "$data/identity-manager"
    (umask 077 && head -c 18 /dev/urandom | base64 | tr -d '/+=\n' > "$password_file.tmp" && mv "$password_file.tmp" "$password_file")
    echo "identity-manager stand-in: user $user, password $(cat "$password_file") (kept in $password_file)"
  fi
fi

# The host's token check asks the authentication service below its
# SNAP_DATA; the stand-in runs as this user, whom the host is told to trust.
auth_socket="$data/auth-service/token-validation.sock"
own_mkdir "$data/auth-service"
chmod 700 "$data/auth-service"

mkfifo "$run_dir/ready"
# A session of its own, as the segment's: a stop signal to the whole group
# stops the host while the identity manager still answers; it goes after.
setsid "$idm" --port "$idm_port" --service-token-file "$token_dir/$SNAP_NAME.token" --user "$user" --password-file "$password_file" \
  --scope kelvane-device.all.rwx "$auth_socket" "$cert_dir" > "$run_dir/ready" {run_lock_fd}>&- &
idm_pid=$!
read -r address _ ca_file _ < "$run_dir/ready" || {
  if ((stop_requested)); then exit 0; fi
  echo "identity-manager stand-in did not start (port $idm_port of 127.0.0.1 taken, or no right to bind it;" \
    "CONTROLLER_NO_IDM=1 starts the host without it)" >&2
  exit 1
}
export COMM_IDM_CLIENT_CA_FILE="$ca_file"
# Read only by a preloaded address hook (see above); the product looks at 443.
export COMM_IDM_CLIENT_ADDRESS="$address"
echo "identity-manager stand-in at $address, certificate $ca_file, user $user"

# The host runs in the foreground of this shell's job; a stop signal reaches
# it through the trap.
start_host --token-service-user "$(id -u)" "$@"
wait_for_host && exit 0 || exit $?
