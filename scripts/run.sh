#!/usr/bin/env bash
# Starts the controller's host from a build folder: the data layer, then the
# bundles of its built-in configuration. Further arguments go to the host
# (for example --config FILE, --help).
#
# On a device the identity manager is a service of its own; here its
# stand-in is started beside the host, so that the PLC finds it, and is
# stopped with it. CONTROLLER_NO_IDM=1 leaves it out.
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

# --- the simulated machine -------------------------------------------------
# Without --config the host starts the simulated machine of machine/: every
# bundle of the build, its segment of two drives and the saved configuration
# of machine/activeConfiguration, which seeds the host's active
# configuration where that has no file of the same name yet (what a user
# saved stays). CONTROLLER_NO_MACHINE=1 starts the host's built-in
# configuration instead.
machine_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../machine" && pwd)"
if [[ "${CONTROLLER_NO_MACHINE:-0}" != 1 && -f "$build/machine/host.json" && " $* " != *" --config "* ]]; then
  machine_base=""
  machine_args=("$@")
  for ((i = 0; i < ${#machine_args[@]}; i++)); do
    if [[ "${machine_args[i]}" == --base-dir && $((i + 1)) -lt ${#machine_args[@]} ]]; then machine_base="${machine_args[i + 1]}"; fi
  done
  if [[ -z "$machine_base" ]]; then
    if [[ -n "${SNAP_DATA:-}" ]]; then machine_base="$SNAP_DATA"
    elif [[ -n "${XDG_RUNTIME_DIR:-}" ]]; then machine_base="$XDG_RUNTIME_DIR"
    elif [[ -n "${XDG_STATE_HOME:-}" ]]; then machine_base="$XDG_STATE_HOME/datalayer"
    else machine_base="${HOME:-/var/lib}/.local/state/datalayer"
    fi
  fi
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
        --control "$machine_control" &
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
  trap machine_cleanup EXIT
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
  set -- --config "$machine_config" "$@"
  echo "simulated machine: configuration in $machine_active, segment on $machine_port, test aids on $machine_control"
fi
# ---------------------------------------------------------------------------

if [[ "${CONTROLLER_NO_IDM:-0}" == 1 || ! -x "$idm" ]]; then
  # The segment process and its veth pair go when the host has ended.
  [[ -n "${machine_sim_pid:-}" ]] || exec "$host" "$@"
  "$host" "$@" &
  host_pid=$!
  trap 'kill -TERM "$host_pid" 2>/dev/null || true' INT TERM
  status=0
  wait "$host_pid" || status=$?
  if kill -0 "$host_pid" 2>/dev/null; then wait "$host_pid" || status=$?; fi
  exit "$status"
fi

# The folders the host takes (see its --help).
base_arg=""
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  if [[ "${args[i]}" == --base-dir && $((i + 1)) -lt ${#args[@]} ]]; then base_arg="${args[i + 1]}"; fi
done
if [[ -n "${SNAP_DATA:-}" ]]; then
  data="$SNAP_DATA"
else
  if [[ -n "$base_arg" ]]; then base="$base_arg"
  elif [[ -n "${XDG_RUNTIME_DIR:-}" ]]; then base="$XDG_RUNTIME_DIR"
  elif [[ -n "${XDG_STATE_HOME:-}" ]]; then base="$XDG_STATE_HOME/datalayer"
  else base="${HOME:-/var/lib}/.local/state/datalayer"
  fi
  data="$base/data"
fi
export SNAP_NAME="${SNAP_NAME:-controller}"

run_dir="$(mktemp -d "${TMPDIR:-/tmp}/controller-idm.XXXXXX")"
idm_pid=""
cleanup() {
  if [[ -n "$idm_pid" ]]; then kill "$idm_pid" 2>/dev/null || true; wait "$idm_pid" 2>/dev/null || true; fi
  rm -rf "$run_dir"
  if declare -F machine_cleanup >/dev/null; then machine_cleanup; fi
}
trap cleanup EXIT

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
"$idm" --service-token-file "$token_dir/$SNAP_NAME.token" --user "$user" --password-file "$password_file" \
  --scope kelvane-device.all.rwx "$auth_socket" "$cert_dir" > "$run_dir/ready" &
idm_pid=$!
read -r address _ ca_file _ < "$run_dir/ready" || { echo "identity-manager stand-in did not start" >&2; exit 1; }
export COMM_IDM_CLIENT_ADDRESS="$address" COMM_IDM_CLIENT_CA_FILE="$ca_file"
echo "identity-manager stand-in at $address, certificate $ca_file, user $user"

# The host runs in the foreground of this shell's job; a stop signal reaches
# it through the trap.
"$host" --token-service-user "$(id -u)" "$@" &
host_pid=$!
trap 'kill -TERM "$host_pid" 2>/dev/null || true' INT TERM
status=0
wait "$host_pid" || status=$?
# A signal interrupts the first wait; the host then still has to stop.
if kill -0 "$host_pid" 2>/dev/null; then wait "$host_pid" || status=$?; fi
exit "$status"
