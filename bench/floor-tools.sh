# Sourced by the batch and large-input benchmarks: builds what they need when no converter is given
# ($1), then sets convert, generate and floorTool (cloudcover-floor, bench/Floor.cpp).
if [ -z "${1:-}" ]; then
    bash tools/install-deps.sh
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target cloudcover-convert cloudcover-gensample cloudcover-floor >/dev/null
fi
convert=$(realpath "${1:-build/bench/cli/cloudcover-convert}")
generate=build/bench/tools/samplegen/cloudcover-gensample
floorTool=$PWD/build/bench/bench/cloudcover-floor
[ -x "$floorTool" ] || { cmake --preset bench >/dev/null && cmake --build --preset bench --target cloudcover-floor >/dev/null; }
[ -x "$generate" ] || generate=build/ci/tools/samplegen/cloudcover-gensample
