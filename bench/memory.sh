#!/usr/bin/env bash
# Peak resident memory of cloudcover-convert on a generated file of 10 million lines, against its size:
# the conversion alone, with --summary, with --summary and a latitude (which counts the suspect days), and
# with --summary --plot (the goal is at most half the input).
# Each row: the options, the peak from /usr/bin/time -v, that peak over the input's size, the seconds.
# The converter needs its plot plugin beside it, so the default is the ci build; the hostile archives are
# bench/hostile.sh's.
#
#   bash bench/memory.sh [CONVERTER [LINES]]    default: build/ci/cli/cloudcover-convert, 10000000
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
convert=$(realpath "${1:-build/ci/cli/cloudcover-convert}")
lines=${2:-10000000}
generate=$(dirname "$convert")/../tools/samplegen/cloudcover-gensample
work=$(mktemp -d "${TMPDIR:-/tmp}/cloudcover-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT

input=$work/input.csv
"$generate" --days $((lines - 1)) -o "$input"
bytes=$(stat -c %s "$input")
printf 'input: %d lines, %.1f MB\n' "$lines" "$(awk "BEGIN { print $bytes / 1e6 }")"
printf '%-30s %11s %9s %8s\n' options "peak RSS MB" RSS/input seconds
cd "$work"
run() {
    /usr/bin/time -v -o time "$convert" "$@" input.csv >/dev/null
    awk -F': ' -v options="${*:-(none)}" -v bytes="$bytes" '
        /Maximum resident set size/ { kib = $2 }
        /Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
        END { printf "%-30s %11.1f %9.2f %8.1f\n", options, kib * 1024 / 1e6, kib * 1024 / bytes, s }' time
}
run
run --summary
run --summary --latitude -20
run --summary --plot plot.png
echo "(MB = 10^6 bytes; one run each)"
