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

bash tools/install-deps.sh g++-mingw-w64-x86-64-posix wine64 wine

# GoogleTest for Windows, built once from Debian's sources and kept under build/ for the next run. The
# stamp names the sources' and the compiler's versions, so an upgrade of either builds it again.
deps=$root/build/windows-deps
stamp="googletest $(dpkg-query -W -f='${Version}' googletest) $(x86_64-w64-mingw32-g++-posix -dumpversion)"
if [ "$(cat "$deps/stamp" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$deps" build/windows-googletest
    cmake -S /usr/src/googletest -B build/windows-googletest \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" >/dev/null
    cmake --build build/windows-googletest -j2
    cmake --install build/windows-googletest >/dev/null
    echo "$stamp" >"$deps/stamp"
fi

if [ -z "$(bash tools/build-windows-deps.sh --print)" ]; then
    echo "build-windows: no Qt or libzip for Windows (bash tools/build-windows-deps.sh builds them):" \
        "SKIPPING the window, zip input and --plot"
fi
cmake --preset windows
cmake --build --preset windows

[ "${1:-}" = "--no-test" ] && exit 0

# Wine without a display, quiet, in a folder of its own under build/. The first start fills that folder
# (some seconds); a Wine server kept alive for the whole run lets each test start in a fraction of a second.
export WINEPREFIX=$root/build/windows-wine WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit >/dev/null 2>&1 || true
ctest --preset windows
