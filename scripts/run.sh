#!/usr/bin/env bash
# Starts the controller's host from a build folder: the data layer, then the
# bundles of its built-in configuration. Further arguments go to the host
# (for example --config FILE, --help).
set -euo pipefail
build="${1:-build}"
shift || true
exec "$build/platform/host/datalayer_host" "$@"
