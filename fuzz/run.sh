#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a number of seconds, one after the other.
#
#   bash fuzz/run.sh [TARGET|all] [SECONDS]      TARGET: read-line, line-reader, conversion-run or archive
#
# The corpus grows in build/fuzz/work/corpus/TARGET and is reused by the next run, so short runs add
# up. A finding stops the script with a failure and is kept in build/fuzz/work/findings/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(read-line line-reader conversion-run archive)
target=${1:-all}
seconds=${2:-30}
if [ "$target" != all ] && [[ ! " ${targets[*]} " =~ " $target " ]]; then
    echo "Usage: bash fuzz/run.sh [all|${targets[*]// /|}] [SECONDS]" >&2
    exit 2
fi
[ "$target" = all ] || targets=("$target")

bash tools/install-deps.sh clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

bin=build/fuzz/fuzz
work=build/fuzz/work
"$bin/cloudcover-fuzz-seeds" "$work/seeds"
for name in "${targets[@]}"; do
    mkdir -p "$work/corpus/$name" "$work/findings/$name"
    log="$work/$name.log"
    echo "== fuzz-$name for ${seconds}s (log: $log)"
    # -timeout turns a hang into a finding; the first folder receives the new inputs.
    if ! "$bin/fuzz-$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -dict=fuzz/cloudcover.dict -artifact_prefix="$work/findings/$name/" \
        "$work/corpus/$name" "$work/seeds/$name" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "fuzz-$name: FINDING, see $work/findings/$name/" >&2
        exit 1
    fi
    # The last coverage line (cov: edges, ft: features) and the total of executions.
    grep -E '^#[0-9]+[[:space:]].*cov: ' "$log" | tail -n 1
    grep -E '^Done [0-9]+ runs' "$log" | tail -n 1
done
