#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (clang) and runs every test
# under them; the first report fails the test that made it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh clang libclang-rt-14-dev
# Qt's drawing pool has a thread a core, so a run depends on the machine's size: the log says which it had.
echo "sanitizer suite on $(nproc) cores ($(clang++ --version | head -n 1))"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
