#!/usr/bin/env bash
# Builds the optimised "bench" preset and runs the benchmarks, ending with the conversion / I/O floor
# ratios. Arguments go to the benchmark binary; without any, every benchmark runs three times and the
# ratios use the best wall time of each.
#
#   bash bench/run.sh
#   bash bench/run.sh --benchmark_filter='IoFloor|RunConversion' --benchmark_repetitions=5
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

[ $# -gt 0 ] || set -- --benchmark_repetitions=3
exec build/bench/bench/cloudcover-bench "$@"
