#!/usr/bin/env bash
# Runs one test program (through the emulator named before it, if any) and passes on its output and exit
# code, except that a program that passed but skipped a test exits with 77, which CTest shows as skipped.
# A skip never hides a failure: a program that fails keeps its own exit code.
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -eq 0 ] && grep -qE '^(\[  SKIPPED \] |SKIP   : )' <<<"$output"; then
    exit 77
fi
exit "$status"
