#!/usr/bin/env bash
# Builds the datagram fuzz target with clang in its own build folder and runs
# it for a bounded time from the seed corpus. A crash, a sanitizer report or a
# failed check ends this stage with an error.
set -euo pipefail
root=$1
build=$2
fuzzbuild="$build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$fuzzbuild" -G Ninja \
  -DORVANTA_CORE_ONLY=ON -DORVANTA_TESTS=OFF -DORVANTA_FUZZ=ON >/dev/null
cmake --build "$fuzzbuild" --target datagram_fuzz

# New inputs go into a working corpus in the build folder; the seeds in the
# repository are only read. Findings are written next to it.
work="$fuzzbuild/corpus"
mkdir -p "$work" "$fuzzbuild/findings"
log="$fuzzbuild/fuzz.log"
if "$fuzzbuild/datagram_fuzz" "$work" "$root/tests/fuzz/corpus" \
     -max_total_time=20 -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
     -artifact_prefix="$fuzzbuild/findings/" -print_final_stats=1 >"$log" 2>&1; then
  grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
else
  tail -n 80 "$log"
  echo "datagram_fuzz found a problem; the input is in $fuzzbuild/findings/" >&2
  exit 1
fi
