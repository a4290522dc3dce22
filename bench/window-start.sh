#!/usr/bin/env bash
# Start-up time of the window against a bare Qt Widgets window of the same size, on a virtual X display
# (Xvfb, 96 dpi), without a window manager unless asked for one. Each program quits once its window has
# been painted for the first time (cloudcover through CLOUDCOVER_QUIT_AFTER_FIRST_PAINT), so a run's wall
# time is the time until the window appears. The two programs take turns, run after run, so that a busy
# moment of the machine costs both alike. Prints the median, 10th and 90th percentile of each program's
# wall time and processor time, and the ratios of the medians. Builds the optimised "bench-window"
# preset first.
#
#   bash bench/window-start.sh [RUNS]      (default 200 runs of each)
#   WM=openbox bash bench/window-start.sh  (under openbox; on a busy machine a window mapped by openbox
#                                           now and then never gets its first paint, which stops the run)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
runs=${1:-200}

if [ "${CLOUDCOVER_IN_XVFB:-}" != 1 ]; then
    bash tools/install-deps.sh
    cmake --preset bench-window >/dev/null
    cmake --build --preset bench-window --target cloudcover cloudcover-bare-window >/dev/null
    CLOUDCOVER_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash "$0" "$runs"
fi

build=build/bench-window
ours=$build/app/cloudcover
bare=$build/bench/cloudcover-bare-window
work=$(mktemp -d "${TMPDIR:-/tmp}/cloudcover-window-start-XXXXXX")
wm=
trap '[ -z "$wm" ] || kill "$wm" 2>/dev/null || true; rm -rf "$work"' EXIT

if [ "${WM:-none}" = openbox ]; then
    . tools/x-session.sh
    start_openbox
fi

# One run: its wall and its processor (user + system) milliseconds. The processor time is the steadier
# figure on a busy machine, where the wall time also counts the time spent waiting for a core. A run that
# fails or hangs stops the benchmark.
measure() {
    local TIMEFORMAT='%3R %3U %3S' times
    local status=0
    times=$({ time CLOUDCOVER_QUIT_AFTER_FIRST_PAINT=1 timeout --foreground 20 "$@" </dev/null >/dev/null 2>"$work/log"; } 2>&1) || status=$?
    if [ $status -ne 0 ]; then
        echo "window-start: $* ended with $status instead of quitting after its first paint:" >&2
        cat "$work/log" >&2
        exit 1
    fi
    awk -v t="$times" 'BEGIN { split(t, f, " "); printf "%.1f %.1f\n", f[1] * 1000, (f[2] + f[3]) * 1000 }'
}

# Warm the file cache and the X server's caches before counting.
for _ in 1 2 3; do
    measure "$bare" >/dev/null
    measure "$ours" >/dev/null
done
for _ in $(seq "$runs"); do
    measure "$bare" >>"$work/bare"
    measure "$ours" >>"$work/ours"
done

# percentile FILE COLUMN FRACTION
percentile() { cut -d' ' -f"$2" "$1" | sort -n | awk -v p="$3" '{ v[NR] = $1 } END { print v[int((NR - 1) * p + 1.5)] }'; }
echo "window start-up, $runs interleaved runs each (window manager: ${WM:-none}), milliseconds:"
printf '%-16s %8s %8s %8s   %8s %8s %8s\n' "" "wall" p10 p90 "cpu" p10 p90
for name in bare ours; do
    label=$([ $name = bare ] && echo "bare Qt window" || echo "cloudcover")
    printf '%-16s %8s %8s %8s   %8s %8s %8s\n' "$label" \
        "$(percentile "$work/$name" 1 0.5)" "$(percentile "$work/$name" 1 0.1)" "$(percentile "$work/$name" 1 0.9)" \
        "$(percentile "$work/$name" 2 0.5)" "$(percentile "$work/$name" 2 0.1)" "$(percentile "$work/$name" 2 0.9)"
done
for column in 1 2; do
    awk -v what="$([ $column = 1 ] && echo wall || echo cpu)" -v o="$(percentile "$work/ours" $column 0.5)" \
        -v b="$(percentile "$work/bare" $column 0.5)" \
        'BEGIN { printf "cloudcover / bare Qt window, median %s time: %.2f\n", what, o / b }'
done
