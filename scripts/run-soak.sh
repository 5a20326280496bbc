#!/usr/bin/env bash
# Builds the soak program in one preset and runs it: 1,000,000 mixed requests to one listener
# through the host channel and the host binder (sample service), VmRSS sampled every 50,000.
# Prints the samples and the growth per request; fails on a wrong or lost answer, a channel
# violation, or growth above the program's bound.
#
# Usage: scripts/run-soak.sh [preset] [soak options]   (default preset "default"; options as
#        listener_soak --help lists them, e.g. --requests 200000 --max-growth none)
# The sanitizer presets run it too, but their allocators hold freed memory back, so their
# growth figure is theirs, not the listener's: give them --max-growth none.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="default"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    preset="$1"
    shift
fi
jobs="${JOBS:-$(nproc)}"
case "$preset" in
    arm64) echo "run-soak: the arm64 build runs under emulation; its CTest smoke is" \
                "ctest --preset arm64 -R listener_soak_smoke" >&2; exit 2 ;;
esac

scripts/setup-debian.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs" --target listener_soak
exec "build/$preset/tests/stress/listener_soak" "$@"
