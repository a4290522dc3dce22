#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (clang) and runs every test
# under them; the first report fails the test that made it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh clang libclang-rt-14-dev
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
