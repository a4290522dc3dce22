#!/usr/bin/env bash
# Installs what is needed, builds, and converts the bundled sample with the command-line converter.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset dev
cmake --build --preset dev
out=$(mktemp -d)
cp samples/sample.csv "$out/"
build/dev/cli/cloudcover-convert "$out/sample.csv"
head -n 4 "$out/Allcloudcover.csv"
