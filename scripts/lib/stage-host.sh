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
# is bound back from the original /tmp, kept under /mnt. A DIR is taken where
# it really lies (relative to the current folder, symlinks resolved), so a
# link elsewhere that leads below /tmp keeps its folder too.
private_tmp() {
  local keep top dirs=()
  for keep in "$@"; do dirs+=("$(readlink -m -- "$keep")"); done
  set -- "${dirs[@]}"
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

# An X server compiles its keymap into a file named after its display in a
# system-wide folder: servers of namespaces started side by side (two suites
# at once, a classroom's machines) would write and remove each other's file,
# and a server then fails with "Failed to activate virtual core keyboard".
# Each mount namespace gets a folder of its own.
private_keymaps() {
  if [ -d /var/lib/xkb ]; then
    mount -t tmpfs tmpfs /var/lib/xkb
  fi
}

# The places where a program looks for the system's shutdown, whatever its
# PATH: each resolves (through symlinks such as /usr/sbin/shutdown ->
# /bin/systemctl) to the file that really runs.
system_shutdown_files() {
  local f
  {
    for f in /usr/sbin/shutdown /sbin/shutdown /usr/bin/shutdown /bin/shutdown $(type -ap shutdown); do
      [ -e "$f" ] && readlink -f "$f"
    done
  } | sort -u
}

# put_shutdown_stand_in STUB: inside a private mount namespace, mounts the
# stand-in STUB over every file that the system's shutdown resolves to, so
# that even a PATH without the stand-in's folder reaches only the stand-in,
# and a fresh tmpfs over /run, so that no init system or bus could be reached
# anyway (systemctl, which shutdown often is, talks to init through /run).
# Only mounts; check_shutdown_stand_in says whether it holds.
put_shutdown_stand_in() {
  local stub=$1 real
  mount -t tmpfs -o mode=755 tmpfs /run || return 1
  [ -f "$stub" ] || { echo "put_shutdown_stand_in: no stand-in $stub" >&2; return 1; }
  real=$(system_shutdown_files)
  if [ -z "$real" ]; then
    # This machine has no shutdown: a private layer over /usr/sbin gets one.
    mkdir -p /tmp/.sbin-upper /tmp/.sbin-work
    mount -t overlay overlay -o lowerdir=/usr/sbin,upperdir=/tmp/.sbin-upper,workdir=/tmp/.sbin-work /usr/sbin ||
      return 1
    cp "$stub" /usr/sbin/shutdown
    return 0
  fi
  while read -r real; do
    mount --bind "$stub" "$real" || return 1
  done <<<"$real"
}

# check_shutdown_stand_in STUB: succeeds only when the stand-in is in place:
# STUB exists, every shutdown of the system (and every one in PATH) is that
# very file, and /run is a tmpfs of this namespace's own with no init system
# or bus to reach. Otherwise prints why on standard output and fails.
check_shutdown_stand_in() {
  local stub=$1 real
  if ! [ -f "$stub" ]; then
    echo "the shutdown stand-in $stub is missing"
    return 1
  fi
  real=$(system_shutdown_files)
  if [ -z "$real" ]; then
    echo "the system's shutdown resolves to nothing, not to the stand-in"
    return 1
  fi
  while read -r real; do
    if ! cmp -s "$stub" "$real"; then
      echo "the system's shutdown ($real) is not the stand-in $stub"
      return 1
    fi
  done <<<"$real"
  if ! mountpoint -q /run || [ "$(stat -f -c %T /run)" != tmpfs ]; then
    echo "/run is not a tmpfs of its own: the system's /run is reachable"
    return 1
  fi
  for real in /run/systemd /run/dbus /run/initctl; do
    if [ -e "$real" ]; then
      echo "/run holds $real: an init system or bus is reachable"
      return 1
    fi
  done
}

# guard_system_shutdown STUB: puts the stand-in in place and checks it there;
# fails, saying why, when it does not hold.
guard_system_shutdown() {
  local stub=$1 why
  put_shutdown_stand_in "$stub" || true
  why=$(check_shutdown_stand_in "$stub") || {
    echo "guard_system_shutdown: $why" >&2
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
  local _ pulse_pid=$!
  # Until it answers, however long a busy machine makes its start; bounded
  # only against a server that never comes up.
  for _ in $(seq 2400); do
    pactl info >/dev/null 2>&1 && break
    kill -0 "$pulse_pid" 2>/dev/null || break
    sleep 0.05
  done
  pactl set-default-source mic
}
