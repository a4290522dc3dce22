#!/usr/bin/env bash
# Two converters started at once, again and again, write one pair: A.csv and B.csv in one folder with
# the default name, an earlier pair present. Each run must leave a whole pair of one input, never the
# cloud cover file of one beside the combined file of the other, and no hidden file. Prints the
# number of mismatched pairs, of runs that failed and of hidden files left. With JOBS, each run also
# converts seven other inputs, each into a folder of its own, with --jobs JOBS.
#
#   bash tools/stress-pair.sh [RUNS] [CONVERTER] [JOBS]   defaults: 200, build/ci/cli/cloudcover-convert
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
convert=$(realpath "${2:-build/ci/cli/cloudcover-convert}")
jobs=${3:-}
gensample=build/ci/tools/samplegen/cloudcover-gensample
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$gensample" --days 20000 --seed 1 --station 009021 -o "$work/A.csv"
"$gensample" --days 20000 --seed 2 --station 086071 -o "$work/B.csv"
# The other inputs of each run, when it has several jobs.
others() { :; }
if [ -n "$jobs" ]; then
    for input in A B; do
        for ((k = 0; k < 7; k++)); do
            mkdir -p "$work/$input-$k"
            "$gensample" --days $((3000 + 1000 * k)) --seed $((10 + k)) -o "$work/$input-$k/in.csv"
        done
    done
    others() { echo --jobs "$jobs" "$work/$1"-*/in.csv; }
fi
pairOf() { cat "$work/cloudcover.csv" "$work/Allcloudcover.csv" | sha256sum | cut -c1-16; }
declare -A alone
for input in A B; do
    "$convert" "$work/$input.csv" >/dev/null
    alone[$input]=$(pairOf)
done

mismatched=0
failed=0
for ((run = 0; run < runs; run++)); do
    # shellcheck disable=SC2046 # the words of others are meant to be split
    "$convert" $(others A) "$work/A.csv" >/dev/null 2>>"$work/errors" &
    a=$!
    # shellcheck disable=SC2046
    "$convert" $(others B) "$work/B.csv" >/dev/null 2>>"$work/errors" &
    b=$!
    wait "$a" || failed=$((failed + 1))
    wait "$b" || failed=$((failed + 1))
    pair=$(pairOf)
    [ "$pair" = "${alone[A]}" ] || [ "$pair" = "${alone[B]}" ] || mismatched=$((mismatched + 1))
done
hidden=$(find "$work" -name '.*' -type f | wc -l)
echo "runs=$runs mismatched=$mismatched failed=$failed hidden_left=$hidden"
[ -s "$work/errors" ] && sort "$work/errors" | uniq -c | head -n 5
[ "$mismatched" -eq 0 ] && [ "$failed" -eq 0 ] && [ "$hidden" -eq 0 ]
