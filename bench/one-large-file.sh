#!/usr/bin/env bash
# One large input on several threads against the same input on one and against its floor
# (cloudcover-floor, bench/Floor.cpp: read it, write two files of its outputs' sizes, one flush), timed by
# turns, RUNS times each (default 11), and their median wall times and ratios:
#
#   bash bench/one-large-file.sh [CONVERTER] [RUNS] [DAYS]    default: the bench build's, 11, 999999 days
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

source bench/floor-tools.sh "${1:-}"
runs=${2:-11}
days=${3:-999999}

work=$(mktemp -d "${TMPDIR:-/tmp}/cloudcover-large-XXXXXX")
trap 'rm -rf "$work"' EXIT
input=$work/large.csv
"$generate" --days "$days" -o "$input"
"$convert" "$input" >/dev/null
"$floorTool" "$input"

seconds() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    awk "BEGIN { printf \"%.4f\", $EPOCHREALTIME - $start }"
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

threads=() one=() floors=()
for ((run = 0; run < runs; run++)); do
    threads+=("$(seconds "$convert" "$input")")
    one+=("$(seconds "$convert" --jobs 1 "$input")")
    floors+=("$(seconds "$floorTool" "$input")")
done
t=$(echo "${threads[*]}" | median)
o=$(echo "${one[*]}" | median)
f=$(echo "${floors[*]}" | median)
printf '%-40s %8s\n' "$(du -h "$input" | cut -f1) input, default --jobs" "$t" "--jobs 1" "$o" "floor" "$f"
printf '%-40s %8s\n' "default / floor" "$(awk "BEGIN { printf \"%.2f\", $t / $f }")" \
    "--jobs 1 / floor" "$(awk "BEGIN { printf \"%.2f\", $o / $f }")" \
    "default / --jobs 1" "$(awk "BEGIN { printf \"%.2f\", $t / $o }")"
echo "(median wall seconds of $runs runs by turns; $(nproc) cores; load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
