#!/usr/bin/env bash
# Starts the main program from a build folder; until the host exists it lists
# what the build offers.
set -euo pipefail
build="${1:-build}"
host="$build/platform/host/datalayer_host"
if [ -x "$host" ]; then
    exec "$host"
fi
echo "The data-layer host is not built yet. Libraries in this build:"
find "$build" -name 'lib*.so' -printf '  %f\n' | sort
echo "Run 'make test' to run the test suites."
