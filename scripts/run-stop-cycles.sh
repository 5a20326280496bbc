#!/usr/bin/env bash
# Runs the stop-cycle stress test at full size in one preset: construct, start and destroy at
# random moments while three secure-world threads send mixed requests. Prints the test's summary:
# request outcomes, wrong answers, channel violations (receives on an unregistered handle among
# them) and the stop latency's median, 99th percentile and maximum.
#
# Usage: scripts/run-stop-cycles.sh [preset] [cycles]   (default preset "default", 10000 cycles)
# Environment: SEED (default 1), JOBS. Exits non-zero when the test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
cycles="${2:-10000}"
seed="${SEED:-1}"
jobs="${JOBS:-$(nproc)}"
case "$cycles" in ''|*[!0-9]*) echo "usage: $0 [preset] [cycles]" >&2; exit 2 ;; esac

scripts/setup-debian.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs" --target listener_stop_cycle_test

# Through ctest, so that the preset's sanitizer options and emulator apply.
log="build/$preset/stop-cycles.log"
status=0
MORROWGATE_STOP_CYCLES="$cycles" MORROWGATE_STOP_SEED="$seed" \
    ctest --preset "$preset" -R '^StopCycleTest\.' --timeout 7200 -V >"$log" 2>&1 || status=$?
if ! grep -q 'Test #' "$log"; then
    echo "run-stop-cycles: the stop-cycle test was not found; see $log" >&2
    exit 1
fi
summary="$(grep -o 'stop cycles: .*' "$log" || true)"
echo "preset $preset: ${summary:-no summary (the test did not finish); see $log}"
if [ "$status" -ne 0 ]; then
    grep -E 'Failure|Expected|Actual|Which is|FAILED' "$log" | head -40 >&2 || true
    echo "run-stop-cycles: FAILED (whole output in $log)" >&2
fi
exit "$status"
