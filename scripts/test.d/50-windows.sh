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
  # Every program wine starts inherits the standard error of the program
  # that started it, and ctest counts a test as running while anything holds
  # the test's output open. Each test therefore writes into a file of its
  # own that ctest's emulator (scripts/lib/wine-test.sh) hands on once the
  # test has ended; a background process a test started holds only that
  # file. Wine's own background processes (services, devices, the desktop)
  # start with the first program: started here, and kept as below, they are
  # not started anew for every test.
  wine cmd /c exit >/dev/null 2>&1 </dev/null
  # The desktop process (explorer.exe /desktop), though, ends a few seconds
  # after the last program on the desktop, and the next test that needs the
  # desktop starts it anew. It then holds that test's output for as long as
  # other tests keep the desktop in use, and the test, passed in a second,
  # runs into the timeout. A program that stays on the desktop for the whole
  # run keeps the one started here: the shell's "pause", waiting on a pipe
  # that this script holds open. The tests start once it runs (on a busy
  # machine its start can outlast the desktop above, and a test would then
  # start the desktop anew with its output), bounded only against a wine that
  # never starts.
  ready="$build/desktop-keeper.out"
  rm -f "$ready"
  exec 3> >(exec wine cmd /c "echo ready& pause" >"$ready" 2>/dev/null)
  for _ in $(seq 12000); do
    grep -q ready "$ready" 2>/dev/null && break
    sleep 0.05
  done
  grep -q ready "$ready" 2>/dev/null || { echo "windows tests: wine's desktop keeper did not start" >&2; exit 1; }

  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300
  exit
fi

root=$1
build="$2-win"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/lib/wine-test.sh" \
  -DORVANTA_CORE_ONLY=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# Started from the build folder, the sandbox keeps it when it lies below /tmp.
# Without address randomization: wine maps its shared user data at a fixed
# address, and now and then a randomized heap or library already lies there;
# the program then ends at once ("failed to map the shared user data"), a
# test that never started or a helper it could not start.
cd "$build"
"$root/scripts/sandbox" -- setarch "$(uname -m)" --addr-no-randomize \
  bash "$root/scripts/test.d/50-windows.sh" --inside-sandbox "$build"
