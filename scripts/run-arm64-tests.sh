#!/usr/bin/env bash
# Cross-builds the library and the whole test suite for aarch64 and runs the suite under
# qemu-aarch64 (user-mode emulation; no binfmt registration needed).
# Usage: scripts/run-arm64-tests.sh   (JOBS sets the parallelism, default nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"

scripts/setup-arm64.sh
cmake --preset arm64 >/dev/null
cmake --build --preset arm64 -j "$jobs"
ctest --preset arm64 -j "$jobs"
