#!/usr/bin/env bash
# Converts the same files with the Linux build of cloudcover-convert and with the Windows build under
# Wine, and fails unless every output file, exit code, message and summary is the same byte for byte:
# the real station files under ../shared/data/bom/ (when they are there) and generated files with every
# line kind, in each encoding and line end, in folders whose names hold spaces and non-ASCII letters.
# Builds what is missing (bash tools/build-windows.sh --no-test builds the Windows side).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

exe=build/windows/cli/cloudcover-convert.exe
[ -f "$exe" ] || bash tools/build-windows.sh --no-test
[ -f build/ci/CMakeCache.txt ] || cmake --preset ci >/dev/null
cmake --build --preset ci --target cloudcover-convert cloudcover-gensample >/dev/null
linux=$root/build/ci/cli/cloudcover-convert
gensample=$root/build/ci/tools/samplegen/cloudcover-gensample

work=$root/build/windows-compare
rm -rf "$work"
mkdir -p "$work/inputs"
cd "$work/inputs"

# Generated files: every odd line kind, many gaps, and the same days in every encoding the engine
# reads (a byte-order mark is kept in the cloud cover file) and with each kind of line end.
"$gensample" --days 36525 --odd --seed 11 -o "century odd.csv"
"$gensample" --days 3650 --odd --empty-rate 0.4 --seed 12 -o "gaps.csv"
"$gensample" --days 1200 --odd --seed 13 -o lf.csv
sed 's/$/\r/' lf.csv >crlf.csv
tr '\n' '\r' <lf.csv >cr.csv
{ printf '\357\273\277'; cat crlf.csv; } >utf8-bom.csv
{ printf '\377\376'; iconv -f UTF-8 -t UTF-16LE crlf.csv; } >utf16le.csv
{ printf '\376\377'; iconv -f UTF-8 -t UTF-16BE crlf.csv; } >utf16be.csv
# Files that stop the run with a message.
{ head -5 lf.csv; echo "IDCJAC0016,066037,1990,13,01,20.0"; } >"month 13.csv"
{ head -5 lf.csv; echo "IDCJAC0016,066037,2001.0,01,06,20.0"; } >"bad year.csv"
printf 'only,a\nheader\n' >short.csv
if [ -d "$root/../shared/data/bom" ]; then
    cp "$root"/../shared/data/bom/*.csv .
else
    echo "compare-windows: no ../shared/data/bom, comparing generated files only"
fi

# Zip archives too, where the Windows build reads them (with the libraries of tools/build-windows-deps.sh).
if [ -f "$root/build/windows/tests/ZipArchiveTest.exe" ]; then
    python3 -m zipfile -c "zipped crlf.zip" crlf.csv
    python3 -m zipfile -c "zipped utf16le.zip" utf16le.csv
fi

# Each input in a folder of its own, with a space and non-ASCII letters in its name, once for each build.
inputs=(*.csv)
[ ! -f "zipped crlf.zip" ] || inputs+=(*.zip)
for side in linux windows; do
    for input in "${inputs[@]}"; do
        folder="$work/$side/Dossier d'été Ωμέγα ${input%.csv}"
        mkdir -p "$folder"
        cp "$input" "$folder/données $input"
    done
done

# The Windows build gets its paths with backslashes, which separate folders there as '/' does.
cd "$work/linux"
linuxArgs=()
for input in "${inputs[@]}"; do linuxArgs+=("Dossier d'été Ωμέγα ${input%.csv}/données $input"); done
windowsArgs=("${linuxArgs[@]//\//\\}")

export WINEPREFIX=$root/build/windows-wine WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit >/dev/null 2>&1 || true

status=0
run() { # side, name option, arguments...
    local side=$1 name=$2
    shift 2
    cd "$work/$side"
    local code=0
    if [ "$side" = linux ]; then
        "$linux" --summary --name "$name" "$@" >"$work/$side.out" 2>"$work/$side.err" || code=$?
    else
        wine "$root/$exe" --summary --name "$name" "$@" >"$work/$side.out" 2>"$work/$side.err" || code=$?
    fi
    echo "$code" >"$work/$side.code"
}
for name in cloudcover.csv "nuée d'été.csv"; do
    run linux "$name" "${linuxArgs[@]}"
    run windows "$name" "${windowsArgs[@]}"
    # The Windows console's line ends and folder separators aside, the messages must match.
    for stream in out err; do
        tr -d '\r' <"$work/windows.$stream" | tr '\\' '/' >"$work/windows.$stream.plain"
        if ! diff -u "$work/linux.$stream" "$work/windows.$stream.plain"; then
            echo "compare-windows: standard $stream differs (--name $name)"
            status=1
        fi
    done
    if ! diff -u "$work/linux.code" "$work/windows.code"; then
        echo "compare-windows: exit codes differ (--name $name)"
        status=1
    fi
done

if ! diff -r "$work/linux" "$work/windows"; then
    echo "compare-windows: output files differ"
    status=1
fi
files=$(find "$work/linux" -name '*.csv' ! -name 'données *' | wc -l)
bytes=$(find "$work/linux" -name '*.csv' ! -name 'données *' -print0 | du -cb --files0-from=- | tail -1 | cut -f1)
[ "$status" -eq 0 ] && echo "compare-windows: ${#inputs[@]} inputs, $files output files ($bytes bytes) identical"
exit "$status"
