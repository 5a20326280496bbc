#!/usr/bin/env bash
# The guest suite: builds the project on Android 11's genuine binder stack
# (scripts/build-genuine.sh) and runs tests/genuine in a qemu guest over the kernel's binder
# driver (scripts/run-in-guest.sh). Exits non-zero when any test fails or the guest hangs.
# Without the platform tree (MORROWGATE_BINDER_SOURCES) it says so and exits 0, or fails when
# CI is "true".
#
# Usage: scripts/run-genuine-tests.sh [GTEST_FILTER]      (JOBS sets the build's parallelism)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# shellcheck source=scripts/platform-data.sh
source scripts/platform-data.sh

if [ -z "$(platform_data MORROWGATE_BINDER_SOURCES)" ]; then
    platform_data_missing MORROWGATE_BINDER_SOURCES "the guest suite on the genuine binder stack"
    exit $?
fi
scripts/build-genuine.sh
filter=()
[ $# -gt 0 ] && filter=("--gtest_filter=$1")
scripts/run-in-guest.sh --timeout "${MORROWGATE_GUEST_TIMEOUT:-900}" -- \
    build/genuine/tests/morrowgate_guest_suite "${filter[@]}"
