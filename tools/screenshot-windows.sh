#!/usr/bin/env bash
# The Windows build of the window under Wine, on a virtual X display with a window manager (openbox):
# converts a real station file (the bundled sample where ../shared/data/bom/ is absent) once with the mouse
# and once with the keyboard only, opens the chart and saves it, and takes screenshots:
#   win-start.png          the window as it opens
#   win-dialog.png         the whole screen with the open-file dialog, opened by a click into the input field
#   win-completed.png      after choosing the file in that dialog and clicking "Run Routine"
#   win-keyboard-path.png  keyboard only: Tab, Tab, Return opened the dialog, the path was typed and taken
#   win-keyboard.png       keyboard only, after Tab to "Run Routine" and Space
#   win-chart.png          the chart window that "Show Chart" opens
#   win-save-dialog.png    the whole screen with the save dialog that "Save As…" opens
#   win-chart-saved.png    the chart as saved (the dialog's suggested name taken with Return)
# Then checks that both runs wrote the same files, byte for byte, as the Linux converter does.
# Usage: bash tools/screenshot-windows.sh [OUTPUT_FOLDER]   (default build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
exe=$root/build/windows/app/cloudcover.exe

if [ "${CLOUDCOVER_IN_XVFB:-}" != 1 ]; then
    bash tools/install-deps.sh wine64 wine
    if [ -z "$(bash tools/build-windows-deps.sh --print)" ]; then
        echo "screenshot-windows: no Qt for Windows yet; run bash tools/build-windows-deps.sh first" >&2
        exit 1
    fi
    [ -f "$exe" ] || bash tools/build-windows.sh --no-test
    [ -f build/ci/CMakeCache.txt ] || cmake --preset ci >/dev/null
    cmake --build --preset ci --target cloudcover-convert >/dev/null
    CLOUDCOVER_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" bash "$0" "$out"
fi

# A Wine of its own, with no menu entries made on this machine's desktop.
export WINEPREFIX=$root/build/windows-wine-screens WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
mkdir -p "$WINEPREFIX"
work=$(mktemp -d)
app=
wm=
trap '[ -z "$app" ] || kill "$app" 2>/dev/null || true; wineserver -k 2>/dev/null || true;
      [ -z "$wm" ] || kill "$wm" 2>/dev/null || true; rm -rf "$work"' EXIT
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true

input=$(ls ../shared/data/bom/*.csv 2>/dev/null | head -n 1) || true
[ -n "$input" ] || input=samples/sample.csv
station=$(basename "$input" .csv)
mkdir "$work/mouse" "$work/keyboard" "$work/linux"
for side in mouse keyboard linux; do cp "$input" "$work/$side/"; done
build/ci/cli/cloudcover-convert "$work/linux/$station.csv" >/dev/null

# Wine is slower to start than a native program.
who=screenshot-windows patience=300 layout=$work/layout.txt
# The program under Wine takes the file by its Windows name.
CLOUDCOVER_PRINT_LAYOUT=$(winepath -w "$layout")
export CLOUDCOVER_PRINT_LAYOUT
. tools/x-session.sh
start_openbox

start_window() {
    wine "$exe" </dev/null >/dev/null 2>&1 &
    app=$!
    window=$(await_window '^Solar Exposure to Cloud Cover$')
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    sleep 2
}

stop_window() {
    kill "$app" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
    wineserver -p
}

# With the mouse: a click into the input field opens Windows' own dialog; a typed full path chooses the file.
start_window
import -window "$window" "$out/win-start.png"
click_on "$window" Form2 Efolder
dialog=$(await_window '^Open$')
sleep 2
import -window root "$out/win-dialog.png"
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool type --delay 20 "$(winepath -w "$work/mouse/$station.csv")"
xdotool key Return
sleep 2
click_on "$window" Form2 Brun
wait_for "$work/mouse/Allcloudcover.csv"
sleep 2
import -window "$window" "$out/win-completed.png"

# "Show Chart", then "Save As…"; Return takes the suggested name, the station's own beside its file.
click_on "$window" Form2 Bchart
chart=$(await_window '^Chart')
sleep 3
import -window "$chart" "$out/win-chart.png"
click_on "$chart" ChartWindow ChartSaveAs
await_window '^Save Chart$' >/dev/null
sleep 2
import -window root "$out/win-save-dialog.png"
xdotool key Return
wait_for "$work/mouse/$station.png"
sleep 1
cp "$work/mouse/$station.png" "$out/win-chart-saved.png"
stop_window

# With the keyboard only: the input field has the focus at the start; Tab goes round to it again.
start_window
xdotool key Tab Tab Return
await_window '^Open$' >/dev/null
sleep 2
xdotool type --delay 20 "$(winepath -w "$work/keyboard/$station.csv")"
xdotool key Return
sleep 2
# Wine's native dialog leaves no window active when it closes (Windows gives the focus back to the window
# that opened it); the keys go on to the window once the window manager makes it active again.
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep 1
import -window "$window" "$out/win-keyboard-path.png"
xdotool key Tab Tab space
wait_for "$work/keyboard/Allcloudcover.csv"
sleep 2
import -window "$window" "$out/win-keyboard.png"
stop_window

# The window under Wine wrote what the Linux converter writes.
status=0
for side in mouse keyboard; do
    for file in "$work/linux"/*; do
        name=$(basename "$file")
        if ! cmp -s "$file" "$work/$side/$name"; then
            echo "screenshot-windows: $side run: $name differs from the Linux build's" >&2
            status=1
        fi
    done
done
[ $status -eq 0 ] && echo "Both runs wrote the Linux build's files byte for byte: $(ls "$work/linux" | tr '\n' ' ')"
echo "Screenshots in $out"
exit $status
