#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints one table of medians and of the ratios project ÷
# floor and project ÷ peer, all from this one run, with each target's pass or miss.
#
# Usage: scripts/run-benchmarks.sh [--quick] [--markdown]
#   --quick     one short pass of every benchmark, to prove the suite builds and runs (CI);
#               its numbers are not measurements
#   --markdown  print the table as Markdown
# Environment: BUILD_DIR (default build/bench), JOBS, REPETITIONS (default 9), MIN_TIME (seconds
# per repetition, default 0.2).
#
# Exits non-zero only when the build or a benchmark fails; a missed target is reported.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
report_options=()
for argument in "$@"; do
    case "$argument" in
        --quick) quick=1; report_options+=(--quick) ;;
        --markdown) report_options+=(--markdown) ;;
        *) echo "usage: $0 [--quick] [--markdown]" >&2; exit 2 ;;
    esac
done
build="${BUILD_DIR:-build/bench}"
jobs="${JOBS:-$(nproc)}"
repetitions="${REPETITIONS:-9}"
min_time="${MIN_TIME:-0.2}"
benchmarks=(morrowgate_uuid_bench morrowgate_lookup_bench morrowgate_roundtrip_bench
            morrowgate_bridge_roundtrip_bench)

# The peers measured against: util-linux's libuuid and Boost.UUID.
scripts/setup-debian.sh uuid-dev libboost-dev
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DMORROWGATE_BUILD_BENCHMARKS=ON -DMORROWGATE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${benchmarks[@]}"

if [ "$quick" -eq 1 ]; then
    run_options=(--benchmark_min_time=0.01)
else
    # Many short repetitions interleaved at random, so drift in the machine's load hits every
    # benchmark alike; the table takes their medians.
    run_options=(--benchmark_repetitions="$repetitions" --benchmark_min_time="$min_time"
                 --benchmark_report_aggregates_only=true
                 --benchmark_enable_random_interleaving=true)
fi

results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"
for benchmark in "${benchmarks[@]}"; do
    echo "running $benchmark" >&2
    if ! "$build/bench/$benchmark" "${run_options[@]}" \
            --benchmark_out="$results/$benchmark.json" --benchmark_out_format=json \
            >"$results/$benchmark.log" 2>&1; then
        tail -n 30 "$results/$benchmark.log" >&2
        echo "$benchmark failed; its output is in $results/$benchmark.log" >&2
        exit 1
    fi
done

python3 bench/report.py "${report_options[@]}" "$results"/*.json
