# What every sandboxed host gets: a silent ALSA "pulse" device for ffmpeg's
# fixed "-f alsa -i pulse" and a `shutdown` that only records its call.
# shellcheck shell=bash
stage_host_files() {
  local home=$1 stubs=$2
  mkdir -p "$home" "$stubs"
  cat >"$home/.asoundrc" <<'ASOUND'
pcm.!pulse {
    type null
}
ASOUND
  cat >"$stubs/shutdown" <<'STUB'
#!/bin/sh
# Stand-in for the system's shutdown: records the call and does nothing else.
echo "shutdown $*" >>"${ORVANTA_SHUTDOWN_LOG:-/tmp/shutdown.log}"
STUB
  chmod +x "$stubs/shutdown"
}

# private_tmp DIR...: mounts a fresh tmpfs on /tmp (inside a private mount
# namespace). Each DIR that lies below /tmp stays reachable: its top folder
# is bound back from the original /tmp, kept under /mnt.
private_tmp() {
  local keep top
  mkdir -p /mnt
  mount --bind /tmp /mnt
  mount -t tmpfs -o mode=1777 tmpfs /tmp
  for keep in "$@"; do
    case "$keep" in
      /tmp/*)
        top=${keep#/tmp/}; top=${top%%/*}
        mkdir -p "/tmp/$top"
        mountpoint -q "/tmp/$top" || mount --bind "/mnt/$top" "/tmp/$top"
        ;;
    esac
  done
}

# guard_system_shutdown STUB: inside a private mount namespace, puts the
# stand-in STUB over the file that the system's shutdown resolves to, so that
# even a PATH without the stand-in's folder reaches only the stand-in, and a
# tmpfs over /run, so that no init system or bus could be reached anyway.
# Checks the stand-in is in place; fails when it is not.
guard_system_shutdown() {
  local stub=$1 real
  mount -t tmpfs -o mode=755 tmpfs /run
  real=$(readlink -f /usr/sbin/shutdown 2>/dev/null || true)
  if [ -n "$real" ] && [ -f "$real" ]; then
    mount --bind "$stub" "$real"
  else
    # This machine has no shutdown: a private layer over /usr/sbin gets one.
    mkdir -p /tmp/.sbin-upper /tmp/.sbin-work
    mount -t overlay overlay -o lowerdir=/usr/sbin,upperdir=/tmp/.sbin-upper,workdir=/tmp/.sbin-work /usr/sbin
    cp "$stub" /usr/sbin/shutdown
    real=/usr/sbin/shutdown
  fi
  cmp -s "$stub" "$(readlink -f /usr/sbin/shutdown)" || {
    echo "guard_system_shutdown: the stand-in is not in place of $real" >&2
    return 1
  }
}

# start_sound_server: a PulseAudio server of this host's own (HOME and
# XDG_RUNTIME_DIR private) whose default input is a silent microphone, so
# programs find a real default audio input. Waits until it answers.
start_sound_server() {
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=false \
    -L "module-null-sink sink_name=silence" -L "module-null-source source_name=mic" \
    -L module-native-protocol-unix -L module-always-sink >/tmp/pulseaudio.log 2>&1 &
  local _
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.05
  done
  pactl set-default-source mic
}
