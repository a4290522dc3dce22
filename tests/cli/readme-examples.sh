#!/usr/bin/env bash
# Runs every cloudcover-convert example of the README and of the documents in docs/ beside it, as
# written, in a folder holding the shared station files, and each one a second time over the first
# run's outputs: an example that works only once, or only on a made-up folder, fails here. The examples of
# the manual pages run too, with the folders they name made in the work folder (data/ and usb/ with the
# station files and two downloads, results/ for ~/results). A --summary line the documents show must be
# what the converter prints for its input. Exits 77 (skipped) without the shared data.
# Usage: readme-examples.sh README CONVERTER DATA_FOLDER [MANUAL_PAGE...]
set -euo pipefail
readme=$1
converter=$2
data=$3
manuals=("${@:4}")
shopt -s nullglob
stations=("$data"/*_Data.csv "$data"/*_Note.txt "$data"/*.zip)
zips=("$data"/*.zip)
if [ ${#stations[@]} -lt 2 ] || [ ${#zips[@]} -lt 1 ]; then
    echo "the shared station files are absent: $data"
    exit 77
fi

# Indented lines that start with the converter's name and are neither its synopsis nor its messages.
documents=("$readme" "$(dirname "$readme")"/docs/*.md)
mapfile -t examples < <(grep -hE '^ *    cloudcover-convert ' "${documents[@]}" | grep -vE '\[|\.\.\.|^    cloudcover-convert:' |
    sed 's/^ *//' | sort -u)
# A manual page's examples: the lines between .EX and .EE, unescaped, with its folders made local.
for manual in "${manuals[@]}"; do
    mapfile -t -O "${#examples[@]}" examples < <(sed -n '/^\.EX/,/^\.EE/p' "$manual" | grep -E '^cloudcover\\?-convert ' |
        sed -e 's/\\-/-/g' -e 's/\\(aq/'"'"'/g' -e 's#/media/usb/#usb/#g' -e 's#~/results#results#g')
done
if [ ${#examples[@]} -eq 0 ]; then
    echo "no examples found in $readme"
    exit 1
fi

bin=$(dirname "$(realpath "$converter")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for example in "${examples[@]}"; do
    rm -rf "${work:?}"/*
    cp "${stations[@]}" "$work/"
    mkdir -p "$work/data" "$work/usb" "$work/results"
    cp "$data"/*_Data.csv "$work/data/"
    # Two downloads, as a stick holds them.
    cp "${zips[0]}" "$work/usb/"
    cp "${zips[0]}" "$work/usb/copy-$(basename "${zips[0]}")"
    for round in first second; do
        if ! output=$(cd "$work" && PATH="$bin:$PATH" bash -o pipefail -c "$example" 2>&1); then
            echo "FAILED ($round run): $example"
            echo "$output"
            status=1
        else
            echo "ok ($round run): $example"
        fi
    done
done

# A summary line the documents show is what the converter prints for the input it names, key for key.
mapfile -t summaries < <(grep -hE '^ +first=[0-9-]+ ' "${documents[@]}" | sed 's/^ *//' | sort -u)
for shown in "${summaries[@]}"; do
    rm -rf "${work:?}"/*
    cp "${stations[@]}" "$work/"
    input=${shown##* input=}
    if actual=$(cd "$work" && "$bin/$(basename "$converter")" --summary "$input" 2>/dev/null) && [ "$actual" = "$shown" ]; then
        echo "ok (summary): $input"
    else
        echo "FAILED (summary of $input): the documents show"
        echo "$shown"
        echo "and the converter prints"
        echo "$actual"
        status=1
    fi
done
exit "$status"
