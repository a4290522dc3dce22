#!/usr/bin/env bash
# The README's picture (docs/chart.png, also the desktop catalogue's screenshot) must be what
# cloudcover-chartshot makes now from the shared Perth file, so that it cannot go stale. Exits 77 (skipped)
# without the shared data. Perth Airport (009021) lies at 31.93 degrees south, 15 m above the sea, as the
# station's note gives it.
# Usage: picture-in-step.sh CHARTSHOT PICTURE DATA_FOLDER
set -euo pipefail
chartshot=$1
picture=$2
input=$3/IDCJAC0016_009021_1800_Data.csv
if [ ! -f "$input" ]; then
    echo "the shared Perth file is absent: $input"
    exit 77
fi
if ! "$chartshot" --check "$input" -31.93 15 "$picture"; then
    echo "make it again: $chartshot --picture $input -31.93 15 $picture"
    exit 1
fi
