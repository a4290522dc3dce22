#!/usr/bin/env bash
# Two converters started at once, again and again, write one pair: A.csv and B.csv in one folder with
# the default name, an earlier pair present. Each run must leave a whole pair of one input, never the
# cloud cover file of one beside the combined file of the other, and no hidden file. Prints the
# number of mismatched pairs, of runs that failed and of hidden files left.
#
#   bash tools/stress-pair.sh [RUNS] [CONVERTER]      defaults: 200, build/ci/cli/cloudcover-convert
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
convert=$(realpath "${2:-build/ci/cli/cloudcover-convert}")
gensample=build/ci/tools/samplegen/cloudcover-gensample
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$gensample" --days 20000 --seed 1 --station 009021 -o "$work/A.csv"
"$gensample" --days 20000 --seed 2 --station 086071 -o "$work/B.csv"
pairOf() { cat "$work/cloudcover.csv" "$work/Allcloudcover.csv" | sha256sum | cut -c1-16; }
declare -A alone
for input in A B; do
    "$convert" "$work/$input.csv" >/dev/null
    alone[$input]=$(pairOf)
done

mismatched=0
failed=0
for ((run = 0; run < runs; run++)); do
    "$convert" "$work/A.csv" >/dev/null 2>>"$work/errors" &
    a=$!
    "$convert" "$work/B.csv" >/dev/null 2>>"$work/errors" &
    b=$!
    wait "$a" || failed=$((failed + 1))
    wait "$b" || failed=$((failed + 1))
    pair=$(pairOf)
    [ "$pair" = "${alone[A]}" ] || [ "$pair" = "${alone[B]}" ] || mismatched=$((mismatched + 1))
done
hidden=$(find "$work" -maxdepth 1 -name '.*' -type f | wc -l)
echo "runs=$runs mismatched=$mismatched failed=$failed hidden_left=$hidden"
[ -s "$work/errors" ] && sort "$work/errors" | uniq -c | head -n 5
[ "$mismatched" -eq 0 ] && [ "$failed" -eq 0 ] && [ "$hidden" -eq 0 ]
