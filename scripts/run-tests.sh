#!/usr/bin/env bash
# Sets everything up on Debian 12, builds the default configuration and runs every test. With
# the default preset it then runs the checks against Android's own files
# (scripts/run-platform-checks.sh), each of which says so when its data is not given.
# Usage: scripts/run-tests.sh [preset]   (default, clang, asan or tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
jobs="${JOBS:-$(nproc)}"

scripts/setup-debian.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
[ "$preset" != default ] || scripts/run-platform-checks.sh
