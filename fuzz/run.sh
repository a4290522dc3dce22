#!/usr/bin/env bash
# Builds the fuzz targets in the sanitizer tree (build/asan, where the sanitizer suite is built too) and
# runs each for a number of seconds, JOBS of them side by side (default 1: one after the other).
#
#   bash fuzz/run.sh [TARGET|all] [SECONDS] [JOBS]   TARGET: read-line, line-reader, conversion-run or archive
#
# The corpus grows in build/asan/fuzz/work/corpus/TARGET and is reused by the next run, so short runs add
# up. A finding fails the script and is kept in build/asan/fuzz/work/findings/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(read-line line-reader conversion-run archive)
target=${1:-all}
seconds=${2:-30}
jobs=${3:-1}
if [ "$target" != all ] && [[ ! " ${targets[*]} " =~ " $target " ]]; then
    echo "Usage: bash fuzz/run.sh [all|${targets[*]// /|}] [SECONDS] [JOBS]" >&2
    exit 2
fi
[ "$target" = all ] || targets=("$target")

bash tools/install-deps.sh clang libclang-rt-14-dev
cmake --preset asan >/dev/null
cmake --build --preset asan --target cloudcover-fuzz-seeds "${targets[@]/#/fuzz-}"

bin=build/asan/fuzz
work=$bin/work
"$bin/cloudcover-fuzz-seeds" "$work/seeds"

fuzz() { # target name
    local name=$1 log="$work/$1.log"
    mkdir -p "$work/corpus/$name" "$work/findings/$name"
    # -timeout turns a hang into a finding; the first folder receives the new inputs.
    if ! "$bin/fuzz-$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -dict=fuzz/cloudcover.dict -artifact_prefix="$work/findings/$name/" \
        "$work/corpus/$name" "$work/seeds/$name" >"$log" 2>&1; then
        printf '%s\n' "$(tail -n 40 "$log")" "fuzz-$name: FINDING, see $work/findings/$name/" >&2
        return 1
    fi
    # The last coverage line (cov: edges, ft: features) and the total of executions, in one write so
    # that targets run side by side do not mix their lines.
    printf 'fuzz-%s: %s\n' "$name" "$(grep -E '^#[0-9]+[[:space:]].*cov: ' "$log" | tail -n 1)" \
        "$name" "$(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1)"
}

status=0
running=0
for name in "${targets[@]}"; do
    echo "== fuzz-$name for ${seconds}s (log: $work/$name.log)"
    fuzz "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || status=1
        running=$((running - 1))
    fi
done
for _ in $(seq "$running"); do wait -n || status=1; done
exit "$status"
