# Process 1 of a classroom (see scripts/classroom): runs in its own network,
# PID and mount namespace, where it builds the bridge, starts one namespace
# per machine with a veth link into the bridge, listens on the bridge for the
# program's datagrams, and then does what it was asked. When it ends, every
# process of the classroom ends with it and its links go away.
#
#   classroom-inside.sh up|test|demo|perf RUN BUILD STUDENTS
# shellcheck shell=bash
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action=$1 run=$2 build=$3 students=$4
python=/usr/bin/python3

ip link set lo up
ip link add br0 type bridge
# Without a multicast querier on the bridge, snooping could hold back the
# stream; flooding it to every port is what a small switch does.
ip link set br0 type bridge mcast_snooping 0
ip addr add 10.77.0.1/24 dev br0
ip link set br0 up
ip route add default dev br0

$python "$here/classroom.py" prepare "$run" "$build" "$students"

i=0
own_net=$(readlink /proc/self/ns/net)
declare -A host_pid
while read -r name address; do
  unshare --net --mount --pid --fork --mount-proc --propagation private \
    bash "$here/classroom-host.sh" "$run" "$name" "$address" &
  pid=$!
  host_pid[$name]=$pid
  # The link may only be handed over once the machine has its own network.
  for _ in $(seq 400); do
    [ "$(readlink "/proc/$pid/ns/net" 2>/dev/null)" != "$own_net" ] && break
    sleep 0.005
  done
  ip link add "v$i" type veth peer name eth0 netns "$pid"
  ip link set "v$i" master br0
  ip link set "v$i" up
  i=$((i + 1))
done <"$run/hosts.txt"

# A machine that ends before it is ready has said why (its stand-in check,
# say); the classroom does not start without it.
while read -r name address; do
  for _ in $(seq 600); do
    [ -e "$run/hosts/$name/ready" ] && break
    kill -0 "${host_pid[$name]}" 2>/dev/null || break
    sleep 0.05
  done
  [ -e "$run/hosts/$name/ready" ] || { echo "classroom: $name did not come up" >&2; exit 1; }
done <"$run/hosts.txt"

$python "$here/classroom.py" listen "$run" &
touch "$run/ready"

case "$action" in
  up)
    $python "$here/classroom-drive.py" start "$run"
    touch "$run/started"
    while :; do sleep 3600; done
    ;;
  test) exec $python "$here/classroom-drive.py" test "$run" ;;
  demo) exec $python "$here/classroom-drive.py" demo "$run" ;;
  perf) exec $python "$here/classroom-drive.py" perf "$run" ;;
  *) echo "classroom: unknown action $action" >&2; exit 2 ;;
esac
