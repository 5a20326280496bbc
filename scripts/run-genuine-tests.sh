#!/usr/bin/env bash
# The guest suite: builds the project on Android 11's genuine binder stack
# (scripts/build-genuine.sh) and runs tests/genuine in a qemu guest over the kernel's binder
# driver (scripts/run-in-guest.sh), then the round trip through the bridge against the bare
# echo listener. Exits non-zero when any test fails or the guest hangs.
# Without the platform tree (MORROWGATE_BINDER_SOURCES) it says so and exits 0, or fails when
# CI is "true".
#
# Usage: scripts/run-genuine-tests.sh [GTEST_FILTER]
#   GTEST_FILTER  runs only those tests of the suite, and no round trips
#   JOBS          the build's parallelism; MORROWGATE_GUEST_TIMEOUT the guest's limit (900 s)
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
tests=build/genuine/tests
if [ $# -gt 0 ]; then
    command=("$tests/morrowgate_guest_suite" "--gtest_filter=$1")
else
    # One boot for all: the suite; servicemanager's restart, alone in its process; then the
    # round trip through the bridge against the bare echo listener, which prints its figures
    # and judges no time.
    suites="$tests/morrowgate_guest_suite && $tests/morrowgate_guest_restart_suite"
    command=(sh -c "$suites && $tests/morrowgate_guest_round_trip")
fi
scripts/run-in-guest.sh --timeout "${MORROWGATE_GUEST_TIMEOUT:-900}" -- "${command[@]}"
