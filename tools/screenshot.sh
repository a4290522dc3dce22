#!/usr/bin/env bash
# Starts the window on a virtual X display under a window manager (openbox), walks it through a run with
# the mouse and through the README's keyboard sequence for two stations of one folder, and saves what it
# shows:
#   start.png            the window as it opens
#   dialog.png           the whole screen with the open-file dialog, opened by a click into the input field
#   completed.png        after choosing the bundled sample in that dialog and clicking "Run Routine"
#   chart-window.png     the chart window that "Show Chart" then opens
#   chart-save.png       the whole screen with the chart's "Save As…" dialog, opened by a click
#   chart-size.png       the size it asks next, once Return took the offered name
#   keyboard-dialog.png  keyboard only: Return in the input field opened the dialog (the first station's
#                        folder, its filter and whole names)
#   keyboard-path.png    the first station's path typed and taken with Return
#   keyboard.png         after Tab, Tab, Space: the first station converted
#   second-chosen.png    Ctrl+O, the second station's path and Return: "Run Completed" has gone
#   replace-question.png Tab, Tab, Space: the box asking before the first station's results are replaced
#                        (answered with Escape, which writes nothing, then again with Replace)
#   replaced.png         after Replace: the second station converted
#   clear-sky.png        the reference's row set to the clear sky by mouse and the station run again (its
#                        place from the table of stations, as the Latitude field shows)
#   notice.png           a one-year file run against the monthly reference: the notice advises the clear
#                        sky and offers "Use Clear Sky"
#   notice-used.png      after a click on "Use Clear Sky": the file run again against the clear sky
#   replace-question-station.png  the question for a third station over the one-year file's pair,
#                        naming the station there and the reference
#   replace-new.png      that question answered "Write as New": this station's own pair was written
#   chart-NAME.png       the chart window of the sample and of each real station file under ../shared/data/bom/
#                        (drawn offscreen by cloudcover-chartshot)
# The two stations are the first two real station files under ../shared/data/bom/, or, without them, two
# files made by cloudcover-gensample.
# Usage: bash tools/screenshot.sh [OUTPUT_FOLDER]   (default build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"

if [ "${CLOUDCOVER_IN_XVFB:-}" != 1 ]; then
    bash tools/install-deps.sh
    cmake --preset dev >/dev/null
    cmake --build --preset dev --target cloudcover cloudcover-convert cloudcover-chartshot cloudcover-gensample
    CLOUDCOVER_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash "$0" "$out"
fi

work=$(mktemp -d)
app=
wm=
trap '[ -z "$app" ] || kill "$app" 2>/dev/null || true; [ -z "$wm" ] || kill "$wm" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/mouse" "$work/stations"
cp samples/sample.csv "$work/mouse/"
shopt -s nullglob
shared=(../shared/data/bom/*_Data.csv)
if [ ${#shared[@]} -ge 2 ]; then
    cp "${shared[0]}" "${shared[1]}" "$work/stations/"
    first="$work/stations/$(basename "${shared[0]}")"
    second="$work/stations/$(basename "${shared[1]}")"
else
    first="$work/stations/IDCJAC0016_000001_1800_Data.csv"
    second="$work/stations/IDCJAC0016_000002_1800_Data.csv"
    build/dev/tools/samplegen/cloudcover-gensample --days 3650 --seed 1 -o "$first"
    build/dev/tools/samplegen/cloudcover-gensample --days 3650 --seed 2 -o "$second"
fi

who=screenshot patience=100 layout=$work/layout.txt
export CLOUDCOVER_PRINT_LAYOUT=$layout
. tools/x-session.sh
start_openbox

# Starts the window and sets `window` to its id once it is shown and has the focus.
start_window() {
    build/dev/app/cloudcover </dev/null >/dev/null &
    app=$!
    window=$(await_window '^Solar Exposure to Cloud Cover$')
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    sleep 1
}

stop_window() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
}

# With the mouse: a click into the input field opens the dialog; a typed full path chooses the file.
start_window
import -window "$window" "$out/start.png"
click_on "$window" Form2 Efolder
# The dialog takes the keyboard focus when it opens.
sleep 2
import -window root "$out/dialog.png"
xdotool type --delay 10 "$work/mouse/sample.csv"
xdotool key Return
sleep 1
click_on "$window" Form2 Brun
wait_for "$work/mouse/Allcloudcover.csv"
sleep 1
import -window "$window" "$out/completed.png"
# "Show Chart" opens the chart of that run in a window of its own.
click_on "$window" Form2 Bchart
chart=$(await_window '^Chart')
sleep 1
import -window "$chart" "$out/chart-window.png"
click_on "$chart" ChartWindow ChartSaveAs
sleep 2
import -window root "$out/chart-save.png"
# Return takes the offered name beside the input; the size is asked next, and Return takes it too.
xdotool key Return
await_window '^Chart Size$' >/dev/null
sleep 1
import -window root "$out/chart-size.png"
xdotool key Return
sleep 2
if [ ! -s "$work/mouse/sample.png" ]; then
    echo "screenshot: the chart's Save As wrote no sample.png" >&2
    exit 1
fi
stop_window

# The README's keyboard sequence, for two stations of one folder. The input field has the focus at the
# start; Return there opens the dialog; the path typed and Return choose the file; Tab, Tab reach "Run
# Routine" (past the output name), which Space presses. Ctrl+O opens the dialog for the next station.
start_window
xdotool key Return
sleep 2
import -window root "$out/keyboard-dialog.png"
xdotool key ctrl+a
xdotool type --delay 10 "$first"
xdotool key Return
sleep 1
import -window "$window" "$out/keyboard-path.png"
xdotool key Tab Tab space
wait_for "$work/stations/Allcloudcover.csv"
sleep 1
import -window "$window" "$out/keyboard.png"
firstResults=$(sha256sum "$work/stations/cloudcover.csv" "$work/stations/Allcloudcover.csv")

xdotool key ctrl+o
sleep 2
xdotool key ctrl+a
xdotool type --delay 10 "$second"
xdotool key Return
sleep 1
import -window "$window" "$out/second-chosen.png"
xdotool key Tab Tab space
await_window '^Cloudcover$' >/dev/null
sleep 1
import -window root "$out/replace-question.png"
# Escape answers Cancel: nothing is written.
xdotool key Escape
sleep 1
if [ "$(sha256sum "$work/stations/cloudcover.csv" "$work/stations/Allcloudcover.csv")" != "$firstResults" ]; then
    echo "screenshot: Cancel replaced the first station's results" >&2
    exit 1
fi
# The focus is back on "Run Routine"; Space asks again, and Shift+Tab twice moves from Cancel past
# "Write as New" to Replace.
xdotool key space
await_window '^Cloudcover$' >/dev/null
sleep 1
xdotool key shift+Tab shift+Tab space
for _ in $(seq 50); do
    [ "$(sha256sum "$work/stations/cloudcover.csv" "$work/stations/Allcloudcover.csv")" != "$firstResults" ] && break
    sleep 0.1
done
if [ "$(sha256sum "$work/stations/cloudcover.csv" "$work/stations/Allcloudcover.csv")" == "$firstResults" ]; then
    echo "screenshot: Replace did not write the second station's results" >&2
    exit 1
fi
sleep 1
import -window "$window" "$out/replaced.png"

# The reference's row by mouse: the list opened, the clear sky picked, and the same station run again,
# which replaces its own pair without a question.
click_on "$window" Form2 Creference
sleep 1
xdotool key Down Return
sleep 1
secondResults=$(sha256sum "$work/stations/cloudcover.csv")
click_on "$window" Form2 Brun
for _ in $(seq 50); do
    [ "$(sha256sum "$work/stations/cloudcover.csv")" != "$secondResults" ] && break
    sleep 0.1
done
sleep 1
import -window "$window" "$out/clear-sky.png"
stop_window

# The notice's action: one year of the first station, monthly, then "Use Clear Sky".
mkdir "$work/year"
year="$work/year/$(basename "$first")"
awk -F, 'NR == 1 || $3 == 1990' "$first" >"$year"
start_window
xdotool key Return
sleep 2
xdotool key ctrl+a
xdotool type --delay 10 "$year"
xdotool key Return
sleep 1
xdotool key Tab Tab space
wait_for "$work/year/Allcloudcover.csv"
sleep 1
import -window "$window" "$out/notice.png"
yearResults=$(sha256sum "$work/year/cloudcover.csv")
click_on "$window" Form2 Buseclearsky
for _ in $(seq 50); do
    [ "$(sha256sum "$work/year/cloudcover.csv")" != "$yearResults" ] && break
    sleep 0.1
done
sleep 1
import -window "$window" "$out/notice-used.png"

# Another station into the same folder: the question names the station there, and "Write as New" writes
# this one's own pair beside it.
third=$(dirname "$year")/other.csv
sed 's/,009021,/,040913,/' "$year" >"$third"
xdotool key ctrl+o
sleep 2
xdotool key ctrl+a
xdotool type --delay 10 "$third"
xdotool key Return
sleep 1
xdotool key Tab Tab space
await_window '^Cloudcover$' >/dev/null
sleep 1
import -window root "$out/replace-question-station.png"
# Shift+Tab moves from Cancel to "Write as New".
xdotool key shift+Tab space
wait_for "$work/year/Allother-cloudcover.csv"
sleep 1
import -window "$window" "$out/replace-new.png"
stop_window

for input in samples/sample.csv ../shared/data/bom/*.csv; do
    [ -f "$input" ] || continue
    name=$(basename "$input" .csv)
    build/dev/tools/chartshot/cloudcover-chartshot --input "$input" "$work/$name" 2>/dev/null
    cp "$work/$name-window.png" "$out/chart-$name.png"
done
echo "Screenshots in $out"
