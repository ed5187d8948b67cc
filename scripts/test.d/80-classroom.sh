#!/usr/bin/env bash
# End to end: a whole classroom (teacher, two students and a machine of
# another class, each in its own namespaces on one bridge) runs the real
# program; see scripts/classroom. Every step must pass: a step that finds a
# feature missing fails here (CLASSROOM_STRICT=0 lets it only report that).
#   80-classroom.sh ROOT BUILD
set -euo pipefail
root=$1 build=$2
export CLASSROOM_STRICT=${CLASSROOM_STRICT:-1}
ORVANTA_BUILD_DIR=$build exec "$root/scripts/classroom" test -n 2
