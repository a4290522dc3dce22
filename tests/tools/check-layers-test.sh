#!/usr/bin/env bash
# The layer check on a small tree of its own: each planted include below must make it fail with a line
# naming the file, and the tree without them must pass.
#   check-layers-test.sh CHECKER DEVELOPING_MD
set -uo pipefail
checker=$1 table=$2
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failed=0

mkdir -p "$tree/docs" "$tree"/{platform,conversion,cli,dialogs,chart,plot,ui,app}
cp "$table" "$tree/docs/DEVELOPING.md"
echo '#pragma once' >"$tree/platform/File.h"
printf '#include "File.h"\n#include <string>\n' >"$tree/platform/File.cpp"
printf '#include "platform/File.h"\n' >"$tree/conversion/Run.h"
printf '#include "conversion/Run.h"\n#include "platform/File.h"\n' >"$tree/cli/Converter.cpp"
echo '#include <QString>' >"$tree/dialogs/MessageBox.h"
printf '#include "conversion/Run.h"\n#include "dialogs/MessageBox.h"\n#include <QWidget>\n' >"$tree/chart/Chart.h"
printf '#include "chart/Chart.h"\n#include "cli/Converter.cpp"\n' >"$tree/plot/Plugin.cpp"
printf '#include "chart/Chart.h"\n#include "platform/File.h"\n' >"$tree/ui/Window.h"
echo '#include "ui/Window.h"' >"$tree/app/main.cpp"

if ! output=$(python3 "$checker" "$tree"); then
    echo "FAILED: the tree without a bad include was refused:"
    echo "$output"
    failed=1
fi

# file, planted line, what the checker must say about it
cases=(
    'platform/Bad.cpp|#include "conversion/Run.h"|platform/Bad.cpp:1: includes "conversion/Run.h", but platform/ may use only no other folder'
    'conversion/Bad.cpp|#include "ui/Window.h"|conversion/Bad.cpp:1: includes "ui/Window.h", but conversion/ may use only platform/'
    'cli/Bad.cpp|  #  include "chart/Chart.h"|cli/Bad.cpp:1: includes "chart/Chart.h", but cli/ may use'
    'chart/Bad.cpp|#include "cli/Converter.cpp"|chart/Bad.cpp:1: includes "cli/Converter.cpp", but chart/ may use'
    'dialogs/Bad.h|#include "conversion/Run.h"|dialogs/Bad.h:1: includes "conversion/Run.h", but dialogs/ may use only no other folder'
    'conversion/Bad.h|#include <QString>|conversion/Bad.h:1: includes Qt'"'"'s <QString>, but conversion/ may not use Qt'
    'cli/Bad.h|#include "Missing.h"|cli/Bad.h:1: includes "Missing.h", which is no file of the tree'
)
for row in "${cases[@]}"; do
    IFS='|' read -r file line expected <<<"$row"
    echo "$line" >"$tree/$file"
    output=$(python3 "$checker" "$tree")
    status=$?
    if [ "$status" -eq 0 ] || [[ "$output" != *"$expected"* ]]; then
        echo "FAILED: $file with '$line' gave exit code $status and: $output"
        echo "  expected a line with: $expected"
        failed=1
    fi
    rm "$tree/$file"
done

# A commented-out include is no include.
echo '// #include "ui/Window.h"' >"$tree/conversion/Comment.cpp"
python3 "$checker" "$tree" >/dev/null || { echo "FAILED: a comment was taken for an include"; failed=1; }
exit "$failed"
