#!/usr/bin/env bash
# The main job on this host: sets everything up on Debian 12, builds the default configuration
# and runs the demo, which plays the secure world against a running listener. It also builds
# morrowgate-uuid, the offline tool docs/uuid.md uses.
# Usage: scripts/run-demo.sh [demo arguments, e.g. -v or --uid 0,10001; see --help]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"

scripts/setup-debian.sh
mkdir -p build
log=build/run-demo.log
echo "Building the demo and morrowgate-uuid (cmake --preset default; log in $log)..."
if ! { cmake --preset default && cmake --build --preset default -j "$jobs" \
        --target morrowgate_demo morrowgate-uuid; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "run-demo.sh: the build failed; the whole log is in $log" >&2
    exit 1
fi
exec build/default/tools/morrowgate_demo "$@"
