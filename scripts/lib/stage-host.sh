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
