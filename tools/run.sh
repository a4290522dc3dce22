#!/usr/bin/env bash
# Installs what is needed, builds only the program it starts, and starts the window (arguments go to it,
# such as a FILE). Without a display it says so and converts the bundled sample with the command-line
# converter instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset dev >/dev/null
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    cmake --build --preset dev --target cloudcover
    exec build/dev/app/cloudcover "$@"
fi
cmake --build --preset dev --target cloudcover-convert
echo "No display (DISPLAY and WAYLAND_DISPLAY are empty), so the window cannot open."
echo "Converting the bundled sample with cloudcover-convert instead:"
out=$(mktemp -d)
cp samples/sample.csv "$out/"
build/dev/cli/cloudcover-convert "$out/sample.csv"
head -n 4 "$out/Allcloudcover.csv"
