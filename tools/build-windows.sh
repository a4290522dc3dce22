#!/usr/bin/env bash
# Cross-builds the engine, cloudcover-convert and their tests for 64-bit Windows with mingw-w64, then runs
# the tests under Wine. Installs what it needs with apt-get; can be run again.
#
#   bash tools/build-windows.sh            # build, then run every test under Wine
#   bash tools/build-windows.sh --no-test  # build only
#
# The converter ends up as build/windows/cli/cloudcover-convert.exe: one static file, no DLL beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash tools/install-deps.sh g++-mingw-w64-x86-64-posix wine64 wine fontconfig fonts-liberation2

# GoogleTest for Windows comes from a cache outside the clone, built there once per machine.
gtest=$(bash tools/build-windows-gtest.sh | tail -n 1)
echo "GoogleTest for Windows: $gtest"

# Qt, libzip and QCustomPlot for Windows: unpacked from the shared archive where one fits (never built here).
bash tools/build-windows-deps.sh --unpack >/dev/null
if [ -z "$(bash tools/build-windows-deps.sh --print)" ]; then
    echo "build-windows: no Qt or libzip for Windows (bash tools/build-windows-deps.sh builds them):" \
        "SKIPPING the window, zip input and --plot"
fi
cmake --preset windows
cmake --build --preset windows

[ "${1:-}" = "--no-test" ] && exit 0

# Wine without a display, quiet, in a folder of its own under build/. The first start fills that folder
# (some seconds); a Wine server kept alive for the whole run lets each test program start in a fraction
# of a second. Each program runs its whole suite in one start of Wine.
export WINEPREFIX=$root/build/windows-wine WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
wineserver -p 2>/dev/null || true # one already running serves as well
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit >/dev/null 2>&1 || true
# Wine keeps the Unix side's QT_ variables from its programs, so the Qt tests take the offscreen platform,
# and the fonts it draws with (the window's face, Liberation Sans), from this prefix's own environment.
fonts=$(dirname "$(fc-match -f '%{file}' 'Liberation Sans')")
wine reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d offscreen /f >/dev/null 2>&1
wine reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d "$(winepath -w "$fonts")" /f >/dev/null 2>&1
ctest --preset windows
# A test that cannot apply on Windows skips itself with its reason; list them, as a program's output is
# shown only when it fails.
tr -d '\r' <build/windows/Testing/Temporary/LastTest.log | awk '
    / Skipped$/ { getline reason; next }
    /^\[  SKIPPED \] [^ ]+\.[^ ]+ \(/ { print "skipped under Wine: " $4 (reason == "" ? "" : ": " reason); reason = "" }
    /^SKIP   : / { sub(/^SKIP   : /, ""); print "skipped under Wine: " $0 }'
