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

# A build folder below /tmp, named relative to the current folder: up,
# hosts, exec and ctl of the running classroom all find its machines.
tmpbuild=$(mktemp -d /tmp/orvanta-classroom.XXXXXX)
cp -r "$build/bin" "$tmpbuild/bin"
rc=0
out=$(
  cd /tmp
  export ORVANTA_BUILD_DIR=${tmpbuild#/tmp/}
  { "$root/scripts/classroom" up && "$root/scripts/classroom" hosts &&
    "$root/scripts/classroom" exec student1 'echo exec-ok' && "$root/scripts/classroom" ctl teacher ping; } 2>&1
) || rc=$?
ORVANTA_BUILD_DIR=$tmpbuild "$root/scripts/classroom" down >/dev/null 2>&1 || true
rm -rf "$tmpbuild"
if ((rc)) || ! grep -q '^exec-ok$' <<<"$out" || ! grep -q '"pong"' <<<"$out"; then
  echo "FAIL a classroom from a build folder below /tmp, named relative to the current folder:"
  echo "$out"
  exit 1
fi
echo "PASS a classroom from a build folder below /tmp: up, hosts, exec and ctl reach its machines"

exec "$root/scripts/classroom" test -n 2
