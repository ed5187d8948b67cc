#!/usr/bin/env bash
# Runs one Windows test program under wine for ctest (its emulator), with
# the program's output in a file of its own that is handed on once the
# program has ended. Wine starts background processes of its own (the
# desktop, consoles) from whatever program needs them first, and they
# inherit that program's output: written straight into ctest's pipe, ctest
# would count the test as running for as long as they live, however soon
# the test itself ended.
#   wine-test.sh program.exe [arguments...]
out=$(mktemp)
trap 'rm -f "$out"' EXIT
wine "$@" >"$out" 2>&1
rc=$?
cat "$out"
exit $rc
