#!/usr/bin/env bash
# Starts the window on a virtual X display under a window manager (openbox), walks it through two runs,
# one with the mouse and one with the keyboard only, and saves what it shows:
#   start.png          the window as it opens
#   dialog.png         the whole screen with the open-file dialog, opened by a click into the input field
#   completed.png      after choosing the bundled sample in that dialog and clicking "Run Routine"
#   chart-window.png   the chart window that "Show Chart" then opens
#   keyboard-path.png  keyboard only: Return in the input field opened the dialog, the sample's path was
#                      typed and taken with Return
#   keyboard.png       keyboard only, after Tab to "Run Routine" and Space
#   chart-NAME.png     the chart window of the sample and of each real station file under ../shared/data/bom/
#                      (drawn offscreen by cloudcover-chartshot)
# Usage: bash tools/screenshot.sh [OUTPUT_FOLDER]   (default build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"

if [ "${CLOUDCOVER_IN_XVFB:-}" != 1 ]; then
    bash tools/install-deps.sh
    cmake --preset dev >/dev/null
    cmake --build --preset dev --target cloudcover cloudcover-convert cloudcover-chartshot
    CLOUDCOVER_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash "$0" "$out"
fi

work=$(mktemp -d)
app=
wm=
trap '[ -z "$app" ] || kill "$app" 2>/dev/null || true; [ -z "$wm" ] || kill "$wm" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/mouse" "$work/keyboard"
cp samples/sample.csv "$work/mouse/"
cp samples/sample.csv "$work/keyboard/"

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 50); do
    [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *window* ]] && break
    sleep 0.1
done

# Prints the id of the first visible window whose title matches PATTERN, waiting up to ten seconds for it.
# openbox now and then leaves a map request that reached it unhandled until its next event, so a root
# property is touched while waiting.
await_window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        xprop -root -f _CLOUDCOVER_WAKE 32c -set _CLOUDCOVER_WAKE 1
        sleep 0.1
    done
    echo "screenshot: no window titled $1 appeared" >&2
    return 1
}

# Starts the window and sets `window` to its id once it is shown and has the focus.
start_window() {
    build/dev/app/cloudcover </dev/null >/dev/null &
    app=$!
    window=$(await_window '^Solar Exposure to Cloud Cover$')
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    sleep 1
}

# Waits until FILE exists (a run has written its outputs).
wait_for() {
    for _ in $(seq 50); do
        [ -f "$1" ] && return 0
        sleep 0.1
    done
    echo "screenshot: $1 was not written" >&2
    return 1
}

stop_window() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
}

# With the mouse: a click into the input field opens the dialog; a typed full path chooses the file.
start_window
import -window "$window" "$out/start.png"
xdotool mousemove --window "$window" 300 65 click 1
# The dialog takes the keyboard focus when it opens.
sleep 2
import -window root "$out/dialog.png"
xdotool type --delay 10 "$work/mouse/sample.csv"
xdotool key Return
sleep 1
xdotool mousemove --window "$window" 516 107 click 1
wait_for "$work/mouse/Allcloudcover.csv"
sleep 1
import -window "$window" "$out/completed.png"
# "Show Chart" opens the chart of that run in a window of its own.
xdotool mousemove --window "$window" 423 143 click 1
chart=$(await_window '^Chart')
sleep 1
import -window "$chart" "$out/chart-window.png"
stop_window

# With the keyboard only. The input field has the focus at the start; Tab goes round the fields (the Run
# button takes no focus while it is disabled) and back to it.
start_window
xdotool key Tab Tab Return
sleep 2
xdotool type --delay 10 "$work/keyboard/sample.csv"
xdotool key Return
sleep 1
import -window "$window" "$out/keyboard-path.png"
xdotool key Tab Tab space
wait_for "$work/keyboard/Allcloudcover.csv"
sleep 1
import -window "$window" "$out/keyboard.png"
stop_window

for input in samples/sample.csv ../shared/data/bom/*.csv; do
    [ -f "$input" ] || continue
    name=$(basename "$input" .csv)
    build/dev/tools/chartshot/cloudcover-chartshot --input "$input" "$work/$name" 2>/dev/null
    cp "$work/$name-window.png" "$out/chart-$name.png"
done
echo "Screenshots in $out"
