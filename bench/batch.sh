#!/usr/bin/env bash
# Many inputs in one call of cloudcover-convert, each figure the best wall time of RUNS (default 3):
#   station files   100 copies of each station file in ../shared/data/bom (or of three
#                   generated centuries without it) into one folder, over their earlier outputs
#   floor           the same job's I/O alone: read every input, write two files of its outputs' sizes
#                   into temporary files, one flush of them all once every file is written, renames
#                   over its own files of a run before, as the converter replaces its outputs
#   300 / 5000      small generated inputs (a year each) in one folder, the second run of each, and
#                   the 5000 time over 5000/300 times the 300 time (the goal is at most 1.3)
#
#   bash bench/batch.sh [CONVERTER] [RUNS]     default: build/bench/cli/cloudcover-convert, built first
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

source bench/floor-tools.sh "${1:-}"
runs=${2:-3}

work=$(mktemp -d "${TMPDIR:-/tmp}/cloudcover-batch-XXXXXX")
trap 'rm -rf "$work"' EXIT

calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }

# The best wall seconds of RUNS runs of a command, which must succeed.
best() {
    local best= start end wall
    for ((run = 0; run < runs; run++)); do
        start=$EPOCHREALTIME
        "$@" >/dev/null 2>&1
        end=$EPOCHREALTIME
        wall=$(calc "$end - $start")
        if [ -z "$best" ] || awk "BEGIN { exit !($wall < $best) }"; then best=$wall; fi
    done
    echo "$best"
}

# The floor: cloudcover-floor (bench/Floor.cpp), which reads each input and writes files of its outputs'
# sizes, with one flush of them all.
floor() {
    "$floorTool" --name '{stem}.out' "$@"
}

stations=$work/stations
mkdir -p "$stations"
if [ -d ../shared/data/bom ]; then
    sources=(../shared/data/bom/*.csv)
else
    for seed in 1 2 3; do "$generate" --days 36524 --seed "$seed" -o "$work/source-$seed.csv"; done
    sources=("$work"/source-*.csv)
fi
inputs=()
for ((copy = 0; copy < 100; copy++)); do
    for source in "${sources[@]}"; do
        name=$(basename "$source" .csv)-$copy.csv
        cp "$source" "$stations/$name"
        inputs+=("$stations/$name")
    done
done
"$convert" --name '{stem}.out' "${inputs[@]}" >/dev/null 2>&1
stationTime=$(best "$convert" --name '{stem}.out' "${inputs[@]}")
# A first run of the floor writes its files where there were none; timed, it replaces them, as the
# converter replaces its outputs, freeing their blocks (half the floor's time on ext4 mounted with discard).
floor "${inputs[@]}"
floorTime=$(best floor "${inputs[@]}")

# Small inputs as links of one generated year, each its own name; the first run writes the outputs that
# the timed second run replaces, so that the folder holds three entries an input.
"$generate" --days 365 --seed 4 -o "$work/year.csv"
declare -A small
for count in 300 5000; do
    folder=$work/small-$count
    mkdir -p "$folder"
    for ((i = 0; i < count; i++)); do ln "$work/year.csv" "$folder/in-$i.csv"; done
    "$convert" --name '{stem}-cloudcover.csv' "$folder"/in-*.csv >/dev/null 2>&1
    small[$count]=$(best "$convert" --name '{stem}-cloudcover.csv' "$folder"/in-*.csv)
done

printf '%-44s %8s\n' figure seconds
printf '%-44s %8s\n' "${#inputs[@]} station files, one call" "$stationTime"
printf '%-44s %8s\n' "their floor" "$floorTime"
printf '%-44s %8s\n' "station files / floor" "$(calc "$stationTime / $floorTime")"
printf '%-44s %8s\n' "300 small inputs, second run" "${small[300]}"
printf '%-44s %8s\n' "5000 small inputs, second run" "${small[5000]}"
printf '%-44s %8s\n' "5000 / (5000/300 x 300)" "$(calc "${small[5000]} / (5000 / 300 * ${small[300]})")"
echo "(best of $runs runs; load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
