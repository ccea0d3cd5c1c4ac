#!/usr/bin/env bash
# Cold build figures of the committed state, as a new user sees them: clones
# HEAD into a temporary folder, configures, builds and tests it without a
# compiler cache, and prints the wall time of each phase, the CPU the build
# used and its ten slowest steps.
#   JOBS=8 scripts/measure-build.sh        (JOBS defaults to nproc)
#   KEEP=1 keeps the temporary folder; CTEST_ARGS adds ctest arguments.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
work="$(mktemp -d "${TMPDIR:-/tmp}/measure-build.XXXXXX")"
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi

git clone -q --no-checkout "$src" "$work/src"
git -C "$work/src" checkout -q "$(git -C "$src" rev-parse HEAD)"
cd "$work/src"
export CCACHE_DISABLE=1

TIMEFORMAT='%R %U %S'
phase() {  # phase <name> <command...>: runs it, keeps "<name> wall user sys"
  local name=$1 t rc=0
  shift
  t=$( { time "$@" > "$work/$name.log" 2>&1; } 2>&1 ) || rc=$?
  echo "$name $t" >> "$work/times"
  return $rc
}
failed() {
  echo "measure-build: $1 failed, see $work/$1.log" >&2
  tail -30 "$work/$1.log" >&2
  trap - EXIT
  exit 1
}
phase configure cmake -S . -B build -G Ninja || failed configure
phase build cmake --build build --parallel "$jobs" || failed build
test_rc=0
phase tests bash -c "cd build && ctest --parallel $jobs --timeout 300 ${CTEST_ARGS:-}" || test_rc=$?

echo "measure-build: $(git rev-parse --short HEAD), JOBS=$jobs, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
awk '{ printf "  %-10s %8.1f s wall %9.1f s user+sys\n", $1, $2, $3 + $4 }' "$work/times"
grep -E "tests passed|tests failed" "$work/tests.log" | sed 's/^/  /' || true
python3 - build/.ninja_log <<'PY'
import sys
steps = {}
for line in open(sys.argv[1]):
    if line.startswith('#'):
        continue
    start, end, _, target, _ = line.rstrip('\n').split('\t')
    steps[target] = (int(end) - int(start)) / 1000.0
total = sum(steps.values())
print(f"  {len(steps)} build steps, {total:.0f} s summed step time; the ten slowest:")
for target, secs in sorted(steps.items(), key=lambda kv: -kv[1])[:10]:
    print(f"  {secs:8.1f} s  {target}")
PY
exit $test_rc
