#!/usr/bin/env bash
# Cross-builds the Windows host with MinGW-w64 against the engine test double and runs its checks
# under Wine in a private X server.
#
#   run_wine_tests.sh <source folder> <work folder>
#
# Exit status: 0 passed, 1 failed, 77 skipped (MinGW-w64, Wine or Xvfb missing, or Wine cannot
# start at all on this machine). Every step has a time limit. KELBROOK_WINE names another wine
# program to use.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: run_wine_tests.sh <source folder> <work folder>" >&2
  exit 2
fi
source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
work_dir=$(cd "$2" && pwd)
cross_dir="$work_dir/cross"
prefix_dir="$work_dir/wineprefix"

readonly SKIP=77
skip() { echo "SKIPPED: $*"; exit $SKIP; }
fail() { echo "FAILED: $*"; exit 1; }

find_tool() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return 0; fi
    if [ -x "$name" ]; then echo "$name"; return 0; fi
  done
  return 1
}

command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 ||
  skip "MinGW-w64 is not installed (apt-get install g++-mingw-w64-x86-64-posix)"
wine=$(find_tool ${KELBROOK_WINE:-} wine64 /usr/lib/wine/wine64 wine) ||
  skip "Wine is not installed (apt-get install wine64)"
wineserver=$(find_tool wineserver64 /usr/lib/wine/wineserver64 wineserver /usr/lib/wine/wineserver) ||
  skip "wineserver is not installed (apt-get install wine64)"
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed (apt-get install xvfb)"

# 1. Build (a build failure is a real failure, never a skip).
echo "== Cross-building the host into $cross_dir"
timeout 300 cmake -S "$source_dir/host/windows" -B "$cross_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" \
  -DKELBROOK_HOST_TESTS=ON -DCMAKE_BUILD_TYPE=Release >"$work_dir/configure.log" 2>&1 ||
  { cat "$work_dir/configure.log"; fail "configuring the cross build"; }
timeout 600 cmake --build "$cross_dir" -j2 >"$work_dir/build.log" 2>&1 ||
  { tail -n 60 "$work_dir/build.log"; fail "building the host with MinGW-w64"; }

# The program and its libraries carry the compiler's runtime inside: no MinGW DLLs beside them.
for module in kelbrook_rental.exe kelbrook_sqlite_plugin.dll; do
  imports=$(x86_64-w64-mingw32-objdump -p "$cross_dir/runtime/$module" | sed -n 's/^\s*DLL Name: //p')
  if echo "$imports" | grep -qiE '^(libstdc\+\+|libgcc|libwinpthread)'; then
    fail "$module needs the MinGW runtime DLLs: $(echo $imports)"
  fi
done

# 2. A private X server and Wine prefix, both ended on the way out.
export WINEPREFIX="$prefix_dir"
export WINEARCH=win64
export WINEDEBUG=-all
# dwmapi.dll comes from the test double beside the program; no Mono or Gecko installers.
export WINEDLLOVERRIDES="dwmapi=n;mscoree=;mshtml="
unset WINELOADER

xvfb_pid=""
cleanup() {
  timeout 30 "$wineserver" -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

display_file="$work_dir/xvfb.display"
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$display_file" >"$work_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$display_file" ] || { cat "$work_dir/xvfb.log"; skip "Xvfb could not start a display"; }
export DISPLAY=":$(head -n 1 "$display_file" | tr -d '[:space:]')"

echo "== Preparing a fresh Wine prefix in $prefix_dir (display $DISPLAY)"
rm -rf "$prefix_dir"
if ! timeout 240 "$wine" wineboot --init >"$work_dir/wineboot.log" 2>&1; then
  cat "$work_dir/wineboot.log"
  skip "Wine cannot start on this machine (wineboot failed or took too long)"
fi
timeout 60 "$wineserver" -w >/dev/null 2>&1 || true

# 3. The checks (they start kelbrook_rental.exe themselves, each run with its own time limit).
echo "== Running the host checks under Wine"
cd "$cross_dir/runtime" || fail "no runtime folder"
timeout 300 "$wine" kelbrook_host_checks.exe
status=$?
case $status in
  0) echo "Host checks passed under Wine." ;;
  124) fail "the host checks did not finish within the time limit" ;;
  *) fail "the host checks reported failures (status $status)" ;;
esac
