#!/usr/bin/env bash
# Runs INPUT (with the note beside it, X_Note.txt for X_Data.csv, when there is one) through the window on
# a virtual X display under openbox and saves PREFIX-window.png after the run, then the chart window under
# the monthly reference (PREFIX-monthly.png) and, chosen with Alt+F and Down, under the clear-sky one
# (PREFIX-clearsky.png). The run writes into a scratch copy of INPUT's folder, never beside INPUT.
# Usage: bash tools/screenshot-references.sh BUILD_DIR INPUT PREFIX   (BUILD_DIR e.g. build/ci)
set -euo pipefail
if [ "${CLOUDCOVER_IN_XVFB:-}" != 1 ]; then
    CLOUDCOVER_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1400x1000x24 -dpi 96" bash "$0" "$@"
fi
build=$(realpath "$1")
source=$(realpath "$2")
out=$(realpath -m "$3")
cd "$(dirname "$0")/.."

work=$(mktemp -d)
app=
wm=
trap '[ -z "$app" ] || kill "$app" 2>/dev/null || true; [ -z "$wm" ] || kill "$wm" 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$source" "$work/"
note="${source%_Data.csv}_Note.txt"
[ "$note" != "$source" ] && [ -f "$note" ] && cp "$note" "$work/"
input="$work/$(basename "$source")"

who=screenshot-references patience=100 layout=$work/layout.txt
export CLOUDCOVER_PRINT_LAYOUT=$layout
. tools/x-session.sh
start_openbox

"$build/app/cloudcover" "$input" </dev/null >/dev/null 2>&1 &
app=$!
window=$(await_window '^Solar Exposure to Cloud Cover$')
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep 1
click_on "$window" Form2 Brun
wait_for "$work/Allcloudcover.csv"
sleep 1
import -window "$window" "$out-window.png"
click_on "$window" Form2 Bchart
chart=$(await_window '^Chart')
sleep 2
import -window "$chart" "$out-monthly.png"
xdotool windowactivate --sync "$chart" 2>/dev/null || true
xdotool key alt+f
sleep 0.5
xdotool key Down
sleep 2
import -window "$chart" "$out-clearsky.png"
