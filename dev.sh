#!/usr/bin/env bash
# The project's two set-up commands:
#   ./dev.sh test [preset]   install what is missing, configure, build and run every test (preset: dev or asan)
#   ./dev.sh run             the same set-up, then start the sandbox shop service and the program
# and one more:
#   ./dev.sh package         build the Debian package from the release preset (build/release/packages)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  g++ cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libgl1-mesa-dev qcoro-qt6-dev
  nlohmann-json3-dev libsqlite3-dev sqlite3
  libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-material-design-icons-iconfont fonts-dejavu-core
  xvfb xauth x11-utils imagemagick
  g++-mingw-w64-x86-64-posix wine64
  dpkg-dev file lintian desktop-file-utils appstream
)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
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
  build "$preset"
  ctest --preset "$preset" --parallel 2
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

case "${1:-}" in
  test) shift; cmd_test "$@" ;;
  run) shift; cmd_run "$@" ;;
  package) shift; cmd_package "$@" ;;
  *) echo "usage: ./dev.sh test [dev|asan] | ./dev.sh run | ./dev.sh package" >&2; exit 2 ;;
esac
