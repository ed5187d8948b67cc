# Process 1 of one classroom machine: its own network, PID and mount
# namespace. The bridge side hands it the link "eth0"; it takes its address
# and a default route on that link (so broadcasts and the multicast stream
# stay on the bridge), a private /tmp, its own X server on display :0 with its
# desktop colour (kept when clients leave: -noreset), a silent ALSA "pulse",
# a `shutdown` stand-in (first in PATH and mounted over the system's own, with
# a tmpfs over /run), and then serves the commands that the classroom sends
# to it. A machine whose stand-in is not in place ends before anything runs
# on it, saying why.
#
#   classroom-host.sh RUN NAME ADDRESS
#
# CLASSROOM_TAKE_AWAY exists only to see that check hold: right before the
# check it takes away, on machine NAME, the stand-in from over the system's
# shutdown (NAME; it stays first in PATH), the stand-in itself
# (NAME:stand-in) or the tmpfs over /run (NAME:run).
# shellcheck shell=bash
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
run=$1 name=$2 address=$3
dir=$run/hosts/$name

for _ in $(seq 400); do ip link show eth0 >/dev/null 2>&1 && break; sleep 0.025; done
ip link set lo up
ip addr add "$address/24" dev eth0
ip link set eth0 up
ip route add default dev eth0

mount -t sysfs sysfs /sys
source "$here/stage-host.sh"
# A classroom whose run folder (or checkout) lies below /tmp keeps it.
private_tmp "$run" "$(cd "$here/../.." && pwd)"
mkdir -p /tmp/.X11-unix /tmp/home/run /tmp/stubs
chmod 1777 /tmp/.X11-unix
chmod 700 /tmp/home/run
private_keymaps

stage_host_files /tmp/home /tmp/stubs
# The classroom's stand-in also notes when it was called, so that a test can
# put the call in order with the datagrams seen on the bridge.
cat >/tmp/stubs/shutdown <<'STUB'
#!/bin/sh
# Stand-in for the system's shutdown: records the call and does nothing else.
echo "shutdown $* $(date +%s.%N)" >>"${ORVANTA_SHUTDOWN_LOG:-/tmp/shutdown.log}"
STUB
chmod +x /tmp/stubs/shutdown
put_shutdown_stand_in /tmp/stubs/shutdown || true
case "${CLASSROOM_TAKE_AWAY:-}" in
  "$name") system_shutdown_files | while read -r f; do umount "$f" || true; done ;;
  "$name:stand-in") rm -f /tmp/stubs/shutdown ;;
  "$name:run") umount /run || true ;;
esac
if ! why=$(check_shutdown_stand_in /tmp/stubs/shutdown); then
  echo "classroom: $name does not start: $why" >&2
  exit 1
fi

export HOME=/tmp/home
export PATH="/tmp/stubs:$PATH"
export XDG_RUNTIME_DIR=/tmp/home/run
export DISPLAY=:0
export LANG=C.UTF-8
export ORVANTA_SANDBOX=1
export ORVANTA_SHUTDOWN_LOG=$dir/shutdown.log
: >"$ORVANTA_SHUTDOWN_LOG"

# An X server that fails to start (under load) gets another go.
start_display() {
  local attempt xpid
  for attempt in 1 2 3; do
    Xvfb :0 -screen 0 1280x720x24 -nolisten tcp -noreset >>"$dir/xvfb.log" 2>&1 &
    xpid=$!
    for _ in $(seq 400); do
      [ -e /tmp/.X11-unix/X0 ] && break
      kill -0 "$xpid" 2>/dev/null || break
      sleep 0.025
    done
    for _ in $(seq 100); do
      kill -0 "$xpid" 2>/dev/null || break
      if xsetroot -solid "$(cat "$dir/colour")" 2>/dev/null; then
        echo "$xpid" >"$dir/xvfb.pid"
        return 0
      fi
      sleep 0.05
    done
    echo "classroom: X server of $name failed (attempt $attempt)" >>"$dir/xvfb.log"
    kill "$xpid" 2>/dev/null || true
    wait "$xpid" 2>/dev/null || true
    rm -f /tmp/.X11-unix/X0 /tmp/.X0-lock
  done
  return 1
}
start_display || { echo "classroom: no X server on $name" >&2; exit 1; }

# Commands arrive as request ids on a FIFO (held open for reading and writing,
# so no writer ever waits and no line is lost); each request is a script in
# agent/ whose output and exit status are written beside it.
fifo=$dir/agent.fifo
mkdir -p "$dir/agent"
rm -f "$fifo"
mkfifo "$fifo"
exec 3<>"$fifo"
touch "$dir/ready"
set +e
while read -r id <&3; do
  [ -f "$dir/agent/$id.sh" ] || continue
  (cd "$dir" && bash "$dir/agent/$id.sh") </dev/null >"$dir/agent/$id.out" 2>&1
  echo $? >"$dir/agent/$id.rc.part"
  mv "$dir/agent/$id.rc.part" "$dir/agent/$id.rc"
done
