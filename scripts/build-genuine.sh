#!/usr/bin/env bash
# Builds the project on Android 11's genuine binder stack into build/genuine/ (host/genuine/):
# libbinder, libbinder_ndk and servicemanager from Android 11's frameworks/native, which
# MORROWGATE_BINDER_SOURCES names (a tree or a tarball of one), then the library, the daemon,
# the secure channel's two sides, the sample client-app-info service and the guest suite
# (tests/genuine) linked with them. Without the platform tree it says so and exits 0, or fails
# when CI is "true".
#
# Usage: scripts/build-genuine.sh [TARGET...]     (JOBS sets the build's parallelism)
#   build/genuine/system/  the system partition: bin/ (servicemanager, morrowgate_listenerd, the
#                          sample service), lib/ (libbinder, libbinder_ndk, the listener
#                          library, the bridge's libRavlinkAPI.so)
#   build/genuine/vendor/  the vendor partition: bin/hw/ (the HAL), lib/ (the simulated secure
#                          world as the TEE vendor's libRavlinkAPI.so)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# shellcheck source=scripts/platform-data.sh
source scripts/platform-data.sh

if [ -z "$(platform_data MORROWGATE_BINDER_SOURCES)" ]; then
    platform_data_missing MORROWGATE_BINDER_SOURCES "the build on the genuine binder stack"
    exit $?
fi
tree="$(platform_tree MORROWGATE_BINDER_SOURCES)"
scripts/setup-debian.sh >&2
out=build/genuine
mkdir -p build
cmake -S host/genuine -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DMORROWGATE_BINDER_TREE="$tree" >"$out.configure.log" 2>&1 || {
    cat "$out.configure.log" >&2
    exit 1
}
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$out" -j "${JOBS:-$(nproc)}" "${targets[@]}"
