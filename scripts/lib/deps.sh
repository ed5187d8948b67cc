# Packages the scripts need, installed with apt-get when missing (Debian, as root).
# shellcheck shell=bash

ORVANTA_BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libgl-dev
  rapidjson-dev uuid-dev
)
ORVANTA_RUN_PACKAGES=(
  ffmpeg x11-xserver-utils fonts-wqy-microhei iproute2 procps
)
ORVANTA_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb x11-apps xdotool poppler-utils util-linux python3 pulseaudio pulseaudio-utils
  clang libclang-rt-14-dev libfuzzer-14-dev
  g++-mingw-w64-x86-64 wine64 wine
)

# install_deps build|run|test ...: installs the missing packages of the groups named.
install_deps() {
  local want=() group
  for group in "$@"; do
    case "$group" in
      build) want+=("${ORVANTA_BUILD_PACKAGES[@]}") ;;
      run) want+=("${ORVANTA_RUN_PACKAGES[@]}") ;;
      test) want+=("${ORVANTA_TEST_PACKAGES[@]}") ;;
    esac
  done
  local missing=() p
  for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}
