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
