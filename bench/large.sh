#!/usr/bin/env bash
# Converts generated files of 10 thousand, 1 million and 10 million lines with cloudcover-convert and
# prints, for each, the input speed, the time per line and the peak resident memory as a multiple of
# the input size. Builds what it needs with the "bench" preset first.
#
#   bash bench/large.sh            # all three sizes
#   KEEP=1 bash bench/large.sh     # keep the generated files (their folder is printed)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

build=build/bench
generate=$build/tools/samplegen/cloudcover-gensample
convert=$build/cli/cloudcover-convert

work=$(mktemp -d "${TMPDIR:-/tmp}/cloudcover-large-XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then echo "files kept in $work"; else trap 'rm -rf "$work"' EXIT; fi

calc() { awk "BEGIN { printf \"%.9f\", $1 }"; }

# Wall seconds of one command, to the microsecond.
seconds() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null
    local end=$EPOCHREALTIME
    calc "$end - $start"
}

# A small file takes milliseconds, so one process converts it again and again (the converter takes many
# inputs) until the run lasts long enough to time; every size is timed three times and the best kept.
printf '%-10s %9s %9s %9s %9s %11s %9s\n' lines "input MB" "wall s" "MB/s" "ns/line" "peak RSS MB" "RSS/input"
declare -A nsPerLine
for lines in 10000 1000000 10000000; do
    folder=$work/$lines
    mkdir -p "$folder"
    input=$folder/input.csv
    "$generate" --days $((lines - 1)) -o "$input"
    bytes=$(stat -c %s "$input")
    repeat=$(( lines >= 1000000 ? 1 : 2000000 / lines ))
    # Each copy a link of its own name, as one call refuses to write one pair of outputs twice.
    inputs=("$input")
    for ((i = 1; i < repeat; i++)); do
        ln -f "$input" "$folder/input-$i.csv"
        inputs+=("$folder/input-$i.csv")
    done

    best=
    for attempt in 1 2 3; do
        wall=$(seconds "$convert" --name '{stem}-cloudcover.csv' "${inputs[@]}")
        if [ -z "$best" ] || awk "BEGIN { exit !($wall < $best) }"; then best=$wall; fi
    done
    /usr/bin/time -v -o "$folder/time.txt" "$convert" "$input" >/dev/null
    rssKiB=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$folder/time.txt")

    perRun=$(calc "$best / $repeat")
    nsPerLine[$lines]=$(calc "$perRun * 1000000000 / $lines")
    printf '%-10s %9.2f %9.4f %9.1f %9.1f %11.1f %9.2f\n' "$lines" "$(calc "$bytes / 1000000")" \
        "$perRun" "$(calc "$bytes / $perRun / 1000000")" "${nsPerLine[$lines]}" \
        "$(calc "$rssKiB / 1024")" "$(calc "$rssKiB * 1024 / $bytes")"
    [ "$lines" -lt 10000000 ] && rm -f "$folder"/*.csv
done

printf 'time per line, 10 million over 10 thousand: %.2f\n' \
    "$(calc "${nsPerLine[10000000]} / ${nsPerLine[10000]}")"
echo "(MB = 10^6 bytes; wall time is the best of three; peak RSS from /usr/bin/time -v on one conversion)"
