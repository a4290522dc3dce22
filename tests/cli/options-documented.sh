#!/usr/bin/env bash
# Every option the converter's --help lists (the help is made from the converter's one table of options)
# must be in the manual page's synopsis and options, in the bash completion and in the README's synopsis,
# and those may name no option the converter lacks: documents that drift from the program fail here.
# Usage: options-documented.sh CONVERTER SOURCE_DIR
set -euo pipefail
converter=$1
source=$2
man=$source/share/man/cloudcover-convert.1
completion=$source/share/bash-completion/cloudcover-convert
readme=$source/README.md

mapfile -t options < <("$converter" --help | sed -n '/^Options:/,/^$/p' | grep -oE '^  --[a-z-]+' | sed 's/^  //')
[ ${#options[@]} -ge 5 ] || { echo "no options found in --help"; exit 1; }

# The README's synopsis: the indented lines from "cloudcover-convert [" to "INPUT...".
synopsis=$(sed -n '/^    cloudcover-convert \[/,/INPUT\.\.\./p' "$readme")
usage=$("$converter" --help | sed -n '1,/^       cloudcover-convert --help/p')
manSynopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH/p' "$man" | sed 's/\\-/-/g')
manOptions=$(sed -n '/^\.SH OPTIONS/,/^\.SH/p' "$man" | sed 's/\\-/-/g')
completions=$(grep -oE -- "--[a-z-]+" "$completion" | sort -u)

status=0
for option in "${options[@]}"; do
    where=()
    grep -qF -- "$option" <<<"$usage" || where+=("the usage lines of --help")
    grep -qE -- "^\.B[IR]? $option( |$)" <<<"$manOptions" || where+=("the manual page's OPTIONS")
    case $option in
    --help | --version) ;;
    *)
        grep -qF -- "$option" <<<"$synopsis" || where+=("the README's synopsis")
        grep -qF -- "$option" <<<"$manSynopsis" || where+=("the manual page's SYNOPSIS")
        ;;
    esac
    grep -qxF -- "$option" <<<"$completions" || where+=("the bash completion")
    if [ ${#where[@]} -gt 0 ]; then
        printf '%s is missing from: %s\n' "$option" "$(IFS=,; echo "${where[*]}")"
        status=1
    fi
done
for named in $completions $(grep -oE -- "--[a-z-]+" <<<"$manOptions" | sort -u); do
    # Not a pipe: grep -q leaves at its first match, and pipefail would count the writer's SIGPIPE.
    grep -qxF -- "$named" < <(printf '%s\n' "${options[@]}") || { echo "$named is documented but no option"; status=1; }
done
[ $status -eq 0 ] && echo "all ${#options[@]} options documented"
exit $status
