#!/usr/bin/env bash
# The Windows program checked the way a shop's counter PC runs it, under Wine:
#   1. the windows preset's tree and packages are brought up to date (scripts/windows_deps.sh and
#      the preset build; both do nothing when they are current);
#   2. every DLL the program's files import is in the tree or is a system DLL;
#   3. in a fresh Wine prefix and a private X server (xvfb-run -a), msiexec /i ... /qn installs it:
#      the files in Program Files, the Start-menu shortcut, the uninstall entry with publisher and
#      version;
#   4. the installed program is started against the sandbox service on 127.0.0.1:8000 (with a
#      front that records the calls), shows its window (the time from start to first frame is
#      printed), and is signed in with keys alone: the identifier field has the focus when the
#      window first shows. The dashboard's daily report must be asked for with the bearer token;
#      a screenshot is saved and the database must be in the Wine user's Documents;
#   5. msiexec /x ... /qn leaves no program file, shortcut or uninstall entry; the database stays.
#
#   check_windows_msi.sh <source folder> <work folder> <recording sandbox program>
#        or: --inside-x ...   (the part run inside the X server)
#
# Exit status: 0 passed, 1 failed, 77 skipped (only where Wine cannot start on this machine).
set -uo pipefail

readonly SKIP=77
readonly title="Kelbrook Rental"
readonly account="counter@sharma-tools.in"
readonly install_dir_name="Kelbrook Rental"

fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "SKIPPED: $*"; exit $SKIP; }
port_open() { (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null; }
now_ms() { date +%s%3N; }

# ---- Inside the X server -------------------------------------------------------------------------

window_viewable() { xwininfo -name "$title" 2>/dev/null | grep -q "Map State: IsViewable"; }

# wait_for <seconds> <command...>: true once the command succeeds within the time.
wait_for() {
  local limit=$1; shift
  local deadline=$(( $(date +%s) + limit ))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

start_menu_entry() {
  find "$WINEPREFIX/drive_c" -path "*/Start Menu/Programs/$title.lnk" 2>/dev/null | head -n 1
}

daily_report_asked() { grep -qE '^GET /api/v1/reports/daily bearer 200$' "$calls_log"; }

uninstall_entry() {
  timeout 120 wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r'
}

inside_x() {
  set -uo pipefail
  work=$1 msi=$2 sandbox_program=$3 version=$4
  calls_log=$work/calls.log
  local shots=$work/screenshots
  mkdir -p "$shots"

  export WINEPREFIX=$work/wineprefix WINEARCH=win64 WINEDEBUG=-all
  # No Mono or Gecko installers in the fresh prefix.
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  # Wine links the user's Documents to the home folder's: a home of the test's own.
  export HOME=$work/home
  mkdir -p "$HOME"

  echo "== A fresh Wine prefix in $WINEPREFIX (display $DISPLAY)"
  rm -rf "$WINEPREFIX"
  local started; started=$(now_ms)
  if ! timeout 600 wine wineboot --init >"$work/wineboot.log" 2>&1; then
    cat "$work/wineboot.log"
    exit $SKIP
  fi
  timeout 300 wineserver -w
  echo "wineboot: $(( $(now_ms) - started )) ms"

  local drive_c=$WINEPREFIX/drive_c
  local installed="$drive_c/Program Files/$install_dir_name"

  echo "== msiexec /i $(basename "$msi") /qn"
  started=$(now_ms)
  timeout 600 wine msiexec /i "$(winepath -w "$msi")" /qn >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "msiexec /i failed"; }
  timeout 300 wineserver -w
  echo "installed in $(( $(now_ms) - started )) ms"
  [ -f "$installed/kelbrook_rental.exe" ] || fail "no kelbrook_rental.exe in Program Files"
  # The all-users Start menu (Wine may put it in the user's own).
  local shortcut; shortcut=$(start_menu_entry)
  [ -n "$shortcut" ] || fail "no Start-menu shortcut \"$title\""
  echo "shortcut: ${shortcut#"$drive_c"/}"
  echo "installed size: $(du -sb "$installed" | cut -f1) bytes in $(find "$installed" -type f | wc -l) files"
  local entry; entry=$(uninstall_entry)
  grep -q "DisplayName.*REG_SZ.*$title" <<<"$entry" || fail "no uninstall entry named $title"
  grep -q "Publisher.*REG_SZ.*in.kelbrook" <<<"$entry" || fail "the uninstall entry names no publisher in.kelbrook"
  grep -q "DisplayVersion.*REG_SZ.*$version" <<<"$entry" || fail "the uninstall entry's version is not $version"

  echo "== Starting the installed program against the sandbox service"
  "$sandbox_program" --port 8000 --log "$calls_log" >"$work/sandbox.log" 2>&1 &
  sandbox=$!
  wait_for 60 port_open ||
    { cat "$work/sandbox.log"; fail "the recording sandbox did not listen on 127.0.0.1:8000"; }

  started=$(now_ms)
  (cd "$installed" && exec wine "C:\\Program Files\\$install_dir_name\\kelbrook_rental.exe") >"$work/program.log" 2>&1 &
  program=$!
  wait_for 180 window_viewable || { cat "$work/program.log"; fail "no window \"$title\" within 180 s"; }
  echo "first frame: $(( $(now_ms) - started )) ms from start (window shown on the first frame)"
  sleep 2
  import -window root "$shots/windows_sign_in.png"

  # Keys alone: the identifier field has the focus when the window first shows.
  local password; password=$("$sandbox_program" --password-of "$account") || fail "no demo password"
  local window; window=$(xdotool search --name "^$title\$" | head -n 1)
  xdotool type --delay 40 "$account"
  xdotool key --delay 100 Tab
  xdotool type --delay 40 "$password"
  xdotool key Return
  wait_for 60 daily_report_asked ||
    { cat "$calls_log"; import -window root "$shots/windows_failed.png"; fail "the dashboard's daily report was not asked for with the bearer token (window $window)"; }
  sleep 3
  import -window root "$shots/windows_dashboard.png"
  echo "screenshot: $shots/windows_dashboard.png"
  echo "calls: $(tr '\n' ',' <"$calls_log")"

  local database
  database=$(find -L "$drive_c/users" -path '*/Documents/kelbrook_rental.sqlite' 2>/dev/null | head -n 1)
  [ -n "$database" ] || fail "no kelbrook_rental.sqlite in the Wine user's Documents"
  echo "database: $database ($(stat -L -c %s "$database") bytes)"

  timeout 60 wineserver -k
  wait "$program" 2>/dev/null
  kill "$sandbox" 2>/dev/null; wait "$sandbox" 2>/dev/null; sandbox=

  echo "== msiexec /x $(basename "$msi") /qn"
  timeout 600 wine msiexec /x "$(winepath -w "$msi")" /qn >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log"; fail "msiexec /x failed"; }
  timeout 300 wineserver -w
  local left; left=$(find "$installed" -type f 2>/dev/null)
  [ -z "$left" ] || fail "files left after uninstalling: $left"
  [ -z "$(start_menu_entry)" ] || fail "the Start-menu shortcut is left after uninstalling"
  ! uninstall_entry | grep -q "DisplayName.*REG_SZ.*$title" || fail "the uninstall entry is left"
  [ -f "$database" ] || fail "uninstalling removed the user's database"
  timeout 60 wineserver -k
  echo "PASS"
}

if [ "${1:-}" = "--inside-x" ]; then
  shift
  sandbox=
  trap '[ -n "$sandbox" ] && kill "$sandbox" 2>/dev/null; timeout 30 wineserver -k >/dev/null 2>&1' EXIT
  inside_x "$@"
  exit $?
fi

# ---- Outside: the build and the checks that need no Wine -------------------------------------------

[ $# -eq 3 ] || { echo "usage: check_windows_msi.sh <source folder> <work folder> <recording sandbox>" >&2; exit 2; }
source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
sandbox_program=$3

for tool in wine wineserver winepath xvfb-run xwininfo xdotool import wixl x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (./dev.sh test installs what the checks need)"
done

echo "== The Windows build (build/windows)"
deps=$(cd "$source_dir" && nice -n 19 scripts/windows_deps.sh) || fail "building the Windows third-party cache"
(cd "$source_dir" && cmake --preset windows "-DKELBROOK_WINDOWS_DEPS=$deps" >"$work/configure.log" 2>&1) ||
  { cat "$work/configure.log"; fail "configuring the windows preset"; }
(cd "$source_dir" && nice -n 10 cmake --build --preset windows --target kelbrook_windows_packages >"$work/build.log" 2>&1) ||
  { tail -n 60 "$work/build.log"; fail "building the windows preset"; }

version=$(sed -n 's/^set(KELBROOK_VERSION \([0-9.]*\)).*/\1/p' "$source_dir/cmake/version.cmake")
build_number=$(sed -n 's/^set(KELBROOK_BUILD_NUMBER \([0-9]*\)).*/\1/p' "$source_dir/cmake/version.cmake")
msi=$source_dir/build/windows/packages/kelbrook-rental-$version-x64.msi
tree=$source_dir/build/windows/runtime
[ -f "$msi" ] || fail "no $msi"
echo "MSI: $(basename "$msi"), $(stat -c %s "$msi") bytes"

# Every import of the program's files is in the tree or a DLL that Windows has.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|shcore|dwmapi|uxtheme|imm32|winmm|ws2_32|iphlpapi|dnsapi|netapi32|userenv|version|winspool\.drv|shlwapi|crypt32|secur32|bcrypt|ncrypt|d3d9|d3d11|d3d12|dxgi|dwrite|d2d1|dcomp|setupapi|authz|mpr|msvcrt|wtsapi32|uiautomationcore|winhttp|api-ms-win-.*)(\.dll)?$'
while IFS= read -r module; do
  while IFS= read -r imported; do
    lower=$(tr 'A-Z' 'a-z' <<<"$imported")
    [[ $lower =~ $system_dlls ]] && continue
    [ -n "$(find "$tree" -maxdepth 1 -iname "$imported")" ] && continue
    fail "${module#"$tree"/} imports $imported, which is neither in the tree nor a system DLL"
  done < <(x86_64-w64-mingw32-objdump -p "$module" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$tree" -type f \( -iname '*.dll' -o -iname '*.exe' -o -name '*.so' \))

port_open && fail "127.0.0.1:8000 is in use: the check needs it for the sandbox service"

xvfb-run -a -s "-screen 0 1440x900x24" "$0" --inside-x "$work" "$msi" "$sandbox_program" \
  "$version.$build_number"
status=$?
[ $status -eq $SKIP ] && skip "Wine cannot start on this machine (wineboot failed or took longer than 10 minutes)"
exit $status
