#!/usr/bin/env bash
# The checks that hold the project to Android's own files, which the repository does not carry:
# each runs when its setting names the data (scripts/platform-data.sh), and otherwise prints one
# line saying that it did not run and which setting would run it. With CI=true missing data is
# a failure. scripts/run-tests.sh runs this after the default suite.
#   service manager   host/binder/aidl against the platform's .aidl files (MORROWGATE_BINDER_EXTRAS)
#   conformance       the device sources against the platform headers alone; the HAL's
#                     device-only code against the NDK binder headers (MORROWGATE_BINDER_EXTRAS)
#   policy            sepolicy/ built and checked with Android 11's (MORROWGATE_SEPOLICY), and
#                     the check failing on each planted fault
#   genuine binder    the device end to end on Android 11's own libbinder, libbinder_ndk and
#                     servicemanager, in a qemu guest (MORROWGATE_BINDER_SOURCES)
# Usage: scripts/run-platform-checks.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/platform-data.sh

failed=()
check() {
    local what="$1"
    shift
    echo "=== $what"
    "$@" || failed+=("$what")
}

os_aidl() {
    local tree aidl
    tree="$(platform_tree MORROWGATE_BINDER_EXTRAS)" || return 1
    aidl="$(find "$tree" -type d -path '*/libs/binder/aidl' -print -quit)"
    [ -n "$aidl" ] || {
        echo "no libs/binder/aidl in $tree" >&2
        return 1
    }
    tests/binder/check_os_aidl.py "$aidl"
}
policy() {
    scripts/check-sepolicy.sh && tests/device/test_check_sepolicy.py
}

extras="$(platform_data MORROWGATE_BINDER_EXTRAS)" || failed+=("MORROWGATE_BINDER_EXTRAS")
if [ -n "$extras" ]; then
    check "the service manager's interfaces against the platform's" os_aidl
else
    platform_data_missing MORROWGATE_BINDER_EXTRAS \
        "the service manager's interfaces against the platform's" || failed+=("data")
fi

check "conformance: the device sources against the platform headers alone" scripts/conformance.sh

sepolicy="$(platform_data MORROWGATE_SEPOLICY)" || failed+=("MORROWGATE_SEPOLICY")
if [ -n "$sepolicy" ]; then
    check "the SELinux policy built with Android 11's, and failing on planted faults" policy
else
    platform_data_missing MORROWGATE_SEPOLICY "the SELinux policy check" || failed+=("data")
fi

# It says itself when its data is not given.
check "the guest suite on the genuine binder stack" scripts/run-genuine-tests.sh

if [ ${#failed[@]} -gt 0 ]; then
    printf 'run-platform-checks.sh: FAILED: %s\n' "${failed[@]}" >&2
    exit 1
fi
