# Runs as process 1 of the sandbox (see scripts/sandbox).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

with_x=0 with_sound=0
while (($#)); do
  case "$1" in
    --x) with_x=1; shift ;;
    --sound) with_sound=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done

ip link set lo up
ip link set lo multicast on
# The kernel here has no dummy links: a veth pair whose far end stays unused
# serves as the one network interface of this host.
ip link add d0 type veth peer name d1
ip addr add 10.213.7.1/24 dev d0
ip link set d1 up
ip link set d0 up
ip route add default dev d0
ip route add 224.0.0.0/4 dev d0 2>/dev/null || true

# A fresh sysfs shows this namespace's own interfaces.
mount -t sysfs sysfs /sys
source "$here/stage-host.sh"
# A caller working below /tmp (a fresh clone there, say) keeps its folder.
private_tmp "$PWD" "$(cd "$here/../.." && pwd)"
mkdir -p /tmp/.X11-unix /tmp/home /tmp/stubs
chmod 1777 /tmp/.X11-unix

stage_host_files /tmp/home /tmp/stubs
guard_system_shutdown /tmp/stubs/shutdown

export HOME=/tmp/home
export PATH="/tmp/stubs:$PATH"
export ORVANTA_SANDBOX=1
export ORVANTA_SHUTDOWN_LOG=/tmp/shutdown.log
export XDG_RUNTIME_DIR=/tmp/home/run
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"

if ((with_x)); then
  private_keymaps
  Xvfb :0 -screen 0 1280x720x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
  xvfb_pid=$!
  # Until the server takes connections, however long a busy machine makes
  # its start (a program started before that finds no display); bounded
  # only against a server that never comes up.
  x_up=0
  for _ in $(seq 2400); do
    kill -0 "$xvfb_pid" 2>/dev/null || break
    if python3 -c 'import socket; socket.socket(socket.AF_UNIX).connect("/tmp/.X11-unix/X0")' 2>/dev/null; then
      x_up=1
      break
    fi
    sleep 0.05
  done
  ((x_up)) || { echo "sandbox: the X server did not start:" >&2; cat /tmp/xvfb.log >&2; exit 1; }
  export DISPLAY=:0
fi

if ((with_sound)); then
  start_sound_server
fi

set +e
"$@"
rc=$?
exit $rc
