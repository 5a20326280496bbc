#!/usr/bin/env bash
# Builds the libFuzzer binaries with clang (AddressSanitizer and UBSan, the library instrumented
# for coverage) into build/fuzz and runs every fuzzer, all at once, for the given time.
#
# Usage: scripts/run-fuzzers.sh [seconds] [fuzzer...]   (default 20 seconds, every fuzzer)
# FUZZ_BUILD_DIR chooses another build directory; JOBS the build's parallelism.
#
# Each fuzzer starts from its committed seeds (fuzz/corpus/<name>, only read) and keeps what it
# finds in build/fuzz/corpus/<name>; a crash or broken invariant leaves its input in
# build/fuzz/artifacts/<name>/ and makes the script fail. The last lines show each run's
# executions, coverage (cov), features (ft) and corpus size.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
shift $(( $# > 0 ? 1 : 0 ))
jobs="${JOBS:-$(nproc)}"
build="${FUZZ_BUILD_DIR:-build/fuzz}"
fuzzers=("$@")
if (( ${#fuzzers[@]} == 0 )); then
    fuzzers=(convert_string_to_uuid hex_to_bin stub_on_transact proxy_reply lookup
             digest_and_table)
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all"
flags+=" -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DMORROWGATE_BUILD_TESTS=OFF -DMORROWGATE_LIBFUZZER=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${fuzzers[@]/%/_fuzzer}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
pids=()
for name in "${fuzzers[@]}"; do
    mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
    # One input above 64 MiB in one allocation is a finding, not a slow run.
    "$build/fuzz/${name}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
        -malloc_limit_mb=64 -timeout=30 -artifact_prefix="$build/artifacts/$name/" \
        "$build/corpus/$name" "fuzz/corpus/$name" >"$build/$name.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!fuzzers[@]}"; do
    name="${fuzzers[$i]}"
    if wait "${pids[$i]}"; then
        result=ok
    else
        result=FAILED
        failed=1
    fi
    line=$(grep -E '^#[0-9]+.*(DONE|cov:)' "$build/$name.log" | tail -n 1 || true)
    printf '%-24s %-6s %s\n' "$name" "$result" "$line"
    if [[ $result == FAILED ]]; then
        grep -E 'invariant broken|ERROR: |SUMMARY|Test unit written' "$build/$name.log" | head -n 8
        echo "  full log: $build/$name.log"
    fi
done
exit "$failed"
