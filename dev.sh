#!/usr/bin/env bash
# The project's two set-up commands:
#   ./dev.sh test [preset]   install what is missing, configure, build and run every test (preset: dev or asan)
#   ./dev.sh run             the same set-up, then start the sandbox shop service and the program
# and three more:
#   ./dev.sh windows         cross-build the Windows program (preset windows; its third-party parts are
#                            built once per machine from Debian's source packages, see
#                            scripts/windows_deps.sh) and write its MSI and zip to build/windows/packages
#   ./dev.sh package         build the Debian package from the release preset (build/release/packages)
#   ./dev.sh fuzz [seconds]  build the libFuzzer targets of fuzz/ (preset fuzz) and run each for the
#                            given time (default 60) on its seed corpus; findings in build/fuzz/findings
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  g++ cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libgl1-mesa-dev qcoro-qt6-dev
  nlohmann-json3-dev libsqlite3-dev sqlite3
  libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-material-design-icons-iconfont fonts-dejavu-core fonts-lohit-deva
  xvfb xauth x11-utils imagemagick poppler-utils clang-format-14 python3
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wixl xdotool tcl icu-devtools osslsigncode openssl
  dpkg-dev file lintian desktop-file-utils appstream
  libxlsxwriter-dev python3-openpyxl libqrencode-dev zbar-tools ghostscript
)

# Only for ./dev.sh fuzz: libFuzzer and the sanitizers come with clang.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# install_missing [package...]: the project's packages, or the ones named.
install_missing() {
  local wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${PACKAGES[@]}")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# build <preset> [target...]: configure, then build the targets (all of them when none is named).
build() {
  local preset=$1; shift
  cmake --preset "$preset" >/dev/null
  if [ $# -eq 0 ]; then
    cmake --build --preset "$preset"
  else
    cmake --build --preset "$preset" --target "$@"
  fi
}

port_open() { (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null; }

cmd_test() {
  local preset=${1:-dev}
  install_missing
  # The Windows check installs the windows preset's MSI; it is built here, before the tests run.
  build_windows
  build "$preset"
  ctest --preset "$preset" --parallel 2
}

# The Windows program and its packages. The third-party cache build (Qt above all) runs at the
# lowest priority: on a fresh machine it takes most of the time.
build_windows() {
  local deps
  deps=$(nice -n 19 scripts/windows_deps.sh)
  cmake --preset windows "-DKELBROOK_WINDOWS_DEPS=$deps" >/dev/null
  nice -n 10 cmake --build --preset windows --target kelbrook_windows_packages
}

cmd_windows() {
  install_missing
  build_windows
  ls -l build/windows/packages
}

cmd_run() {
  if port_open; then
    echo "Something already listens on 127.0.0.1:8000; stop it first (the program talks to that port)." >&2
    exit 1
  fi
  install_missing
  build dev kelbrook_rental kelbrook_sandbox
  exec scripts/run_app.sh build/dev
}

cmd_package() {
  install_missing
  build release kelbrook_package_contents
  cpack -G DEB --config build/release/CPackConfig.cmake -B build/release/packages
}

cmd_fuzz() {
  local seconds=${1:-60}
  case "$seconds" in ''|*[!0-9]*) echo "usage: ./dev.sh fuzz [seconds]" >&2; exit 2 ;; esac
  install_missing
  install_missing "${FUZZ_PACKAGES[@]}"
  build fuzz
  local out=build/fuzz/fuzz findings=build/fuzz/findings failed=0 summary=()
  mkdir -p "$findings"
  for program in "$out"/fuzz_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    local name=${program##*/fuzz_}
    # New inputs go to a working corpus in the build tree; the seeds in the repository stay as they are.
    local work=build/fuzz/corpus/$name log=build/fuzz/$name.log
    mkdir -p "$work"
    echo "== $name: ${seconds} s"
    if nice -n 10 "$program" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
         -artifact_prefix="$findings/$name-" "$work" "fuzz/corpus/$name" >"$log" 2>&1; then
      summary+=("$name: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") runs, no finding")
    else
      failed=1
      summary+=("$name: FINDING, see $log and $findings/")
      tail -n 40 "$log" >&2
    fi
  done
  printf '%s\n' "${summary[@]}"
  return $failed
}

case "${1:-}" in
  test) shift; cmd_test "$@" ;;
  run) shift; cmd_run "$@" ;;
  windows) shift; cmd_windows "$@" ;;
  package) shift; cmd_package "$@" ;;
  fuzz) shift; cmd_fuzz "$@" ;;
  *) echo "usage: ./dev.sh test [dev|asan] | ./dev.sh run | ./dev.sh windows | ./dev.sh package | ./dev.sh fuzz [seconds]" >&2; exit 2 ;;
esac
