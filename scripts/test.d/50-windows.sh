#!/usr/bin/env bash
# The Windows build without Windows: cross-compiles the Qt-free core, the
# Win32 platform layer and their tests with mingw-w64 and runs the tests
# under wine, headless, in a private wine prefix inside the build folder.
#   50-windows.sh <repo root> <build dir>
set -euo pipefail

if [ "${1:-}" = "--inside-sandbox" ]; then
  # Second half, inside scripts/sandbox: wine and all it starts see only the
  # sandbox's own network, and every process ends with the sandbox.
  build=$2
  export WINEPREFIX="$build/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  unset DISPLAY

  # One wineserver for the whole run, ended on every way out.
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

  if [ ! -f "$WINEPREFIX/.orvanta-ready" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    # No display here: windows live on wine's null graphics driver.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.orvanta-ready"
  fi
  wineserver -p
  # Wine's own background processes (services, devices) start with the first
  # program and inherit its output; started here, they hold no pipe of
  # ctest's open, which would make every test look unfinished.
  wine cmd /c exit >/dev/null 2>&1 </dev/null

  # Under heavy parallel load wine now and then fails to start a test
  # program at all (no output, no result); such a test gets one more run.
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300 --repeat until-pass:2
  exit
fi

root=$1
build="$2-win"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
  -DORVANTA_CORE_ONLY=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# Started from the build folder, the sandbox keeps it when it lies below /tmp.
cd "$build"
"$root/scripts/sandbox" -- bash "$root/scripts/test.d/50-windows.sh" --inside-sandbox "$build"
