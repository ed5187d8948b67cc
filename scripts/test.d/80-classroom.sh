#!/usr/bin/env bash
# End to end: a whole classroom (teacher, two students and a machine of
# another class, each in its own namespaces on one bridge) runs the real
# program; see scripts/classroom. Every step must pass: a step that finds a
# feature missing fails here (CLASSROOM_STRICT=0 lets it only report that).
#   80-classroom.sh ROOT BUILD
set -euo pipefail
root=$1 build=$2
export CLASSROOM_STRICT=${CLASSROOM_STRICT:-1}
export ORVANTA_BUILD_DIR=$build

# First the guard that keeps the real shutdown out of reach: a machine whose
# stand-in is not over the system's shutdown, whose stand-in is gone, or
# whose /run is the system's, refuses to start, and the classroom with it.
for away in student1 student2:stand-in other:run; do
  machine=${away%%:*}
  if out=$(CLASSROOM_TAKE_AWAY=$away "$root/scripts/classroom" up 2>&1); then
    "$root/scripts/classroom" down
    echo "FAIL the classroom started with CLASSROOM_TAKE_AWAY=$away"
    exit 1
  fi
  reason=$(grep "^classroom: $machine does not start: " <<<"$out") || {
    echo "FAIL with CLASSROOM_TAKE_AWAY=$away, $machine did not refuse to start:"
    echo "$out"
    exit 1
  }
  echo "PASS guard: CLASSROOM_TAKE_AWAY=$away: ${reason#classroom: }"
done

exec "$root/scripts/classroom" test -n 2
