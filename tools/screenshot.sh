#!/usr/bin/env bash
# Starts the window on a virtual X display, walks it through one run and saves what it shows:
#   start.png      the window as it opens
#   dialog.png     the whole screen with the open-file dialog
#   completed.png  after choosing the bundled sample in the open-file dialog and running it
#   chart-NAME.png the chart window of the sample and of each real station file under ../shared/data/bom/
#                  (results read back from the converter's files by cloudcover-chartshot)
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
trap 'kill "$app" 2>/dev/null || true; rm -rf "$work"' EXIT
cp samples/sample.csv "$work/"

build/dev/app/cloudcover &
app=$!
window=$(xdotool search --sync --onlyvisible --name '^Solar Exposure to Cloud Cover$' | head -n 1)
sleep 1
import -window "$window" "$out/start.png"

# A click into the input field opens the dialog; a typed full path chooses the file.
xdotool mousemove --window "$window" 300 65 click 1
# The dialog takes the keyboard focus when it opens.
sleep 2
import -window root "$out/dialog.png"
xdotool type --delay 10 "$work/sample.csv"
xdotool key Return
sleep 1
xdotool mousemove --window "$window" 516 107 click 1
for _ in $(seq 50); do
    [ -f "$work/Allcloudcover.csv" ] && break
    sleep 0.1
done
sleep 1
import -window "$window" "$out/completed.png"
kill "$app" 2>/dev/null || true

for input in "$work/sample.csv" ../shared/data/bom/*.csv; do
    [ -f "$input" ] || continue
    name=$(basename "$input" .csv)
    mkdir -p "$work/$name"
    cp "$input" "$work/$name/"
    build/dev/cli/cloudcover-convert "$work/$name/$name.csv" >/dev/null
    build/dev/tools/chartshot/cloudcover-chartshot --files "$work/$name/$name.csv" \
        "$work/$name/Allcloudcover.csv" "$work/$name/shot" 2>/dev/null
    cp "$work/$name/shot-window.png" "$out/chart-$name.png"
done
echo "Screenshots in $out"
