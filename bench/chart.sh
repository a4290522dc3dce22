#!/usr/bin/env bash
# Times the chart window: from a run's results to the first painted window (series, figure, layout, paint),
# and one zoom redraw after it, for 36 years (13,149 days) and for 1,000,000 days of generated results, on
# the offscreen platform. Builds the "dev" preset's cloudcover-chartshot (the window is not in the bench
# preset). Each line is one opening; the last line of each size gives the best and the median.
#
#   bash bench/chart.sh [REPEATS]     (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target cloudcover-chartshot >/dev/null

repeats=${1:-7}
export QT_QPA_PLATFORM=offscreen
build/dev/tools/chartshot/cloudcover-chartshot --time 13149 "$repeats"
build/dev/tools/chartshot/cloudcover-chartshot --time 1000000 3
