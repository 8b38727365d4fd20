#!/usr/bin/env bash
# The Debian package test. It makes the package from this build tree with cpack (in the dev preset a
# Debug build; ./dev.sh package makes the real one from the release preset), then checks
#   - its control data: name, version, architecture, the dependencies, no maintainer scripts;
#   - its file list: the runnable tree, starter, desktop entry, icons, metadata, nothing else;
#   - that no file holds the build tree's path and every RUNPATH is $ORIGIN based;
#   - the desktop entry (desktop-file-validate), the AppStream metadata and lintian's verdict;
# and unpacks it with dpkg-deb -x into a temporary root, where, against the sandbox service under
# Xvfb, the unpacked program must show its window, and the smoke test's sign-in driver must sign in
# on the unpacked engine, app library and plug-in. Neither may write into the unpacked tree.
#
# Exit 77 (skipped) when a tool is missing or 127.0.0.1:8000 is taken.
# Arguments: <build folder> <version> <runtime folder> <smoke driver> [sanitized]
#   "sanitized" for a sanitizer build, whose binaries keep the build tree's paths of generated
#   sources for their reports: there the check for the build tree's path is left out.
#        or: --show-window <program> <class>   (inside Xvfb: start the program, wait for its window)
set -uo pipefail

readonly app_id=in.kelbrook.rental
readonly package=kelbrook-rental
readonly libdir=usr/lib/kelbrook-rental
readonly window_title="Kelbrook Rental"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
skip() { echo "SKIP: $*"; exit 77; }
port_open() { (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null; }

# ---- Inside Xvfb: the program's window ----------------------------------------------------------

window_viewable() { xwininfo -name "$window_title" 2>/dev/null | grep -q "Map State: IsViewable"; }

window_class() {
  local id
  id=$(xwininfo -name "$window_title" | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
  xprop -id "$id" WM_CLASS | sed -n 's/.*= "[^"]*", "\([^"]*\)"$/\1/p'
}

# show_window <program> <class>: the program's window appears, of the window class that the desktop
# entry names (StartupWMClass), so that the desktop shows it with the entry's icon.
show_window() {
  local program=$1 class=$2
  "$program" &
  local pid=$!
  local status=1
  for _ in $(seq 1 300); do
    window_viewable && { status=0; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ $status -ne 0 ]; then
    echo "FAIL: no window \"$window_title\" within 30 s"
  elif [ "$(window_class)" != "$class" ]; then
    echo "FAIL: the window's class is '$(window_class)', the desktop entry expects '$class'"
    status=1
  else
    echo "window \"$window_title\" shown, class $class"
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return $status
}

if [ "${1:-}" = "--show-window" ]; then
  show_window "$2" "$3"
  exit $?
fi

build=$1
version=$2
runtime=$3
driver=$4
sanitized=${5:-}

for tool in cpack dpkg-deb dpkg-shlibdeps file readelf lintian desktop-file-validate appstreamcli xvfb-run xwininfo xprop; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d)
sandbox=
cleanup() {
  [ -n "$sandbox" ] && { kill "$sandbox" 2>/dev/null; wait "$sandbox" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT

# ---- The package -------------------------------------------------------------------------------

arch=$(dpkg --print-architecture)
deb=$work/out/${package}_${version}_${arch}.deb
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || [ ! -f "$deb" ]; then
  cat "$work/cpack.log"
  echo "FAIL: cpack did not make $(basename "$deb")"
  exit 1
fi
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

check_control() {
  local field value
  while read -r field value; do
    [ "$(dpkg-deb -f "$deb" "$field")" = "$value" ] || fail "control field $field is '$(dpkg-deb -f "$deb" "$field")', not '$value'"
  done <<EOF
Package $package
Version $version
Architecture $arch
EOF
  local depends names dependency
  depends=$(dpkg-deb -f "$deb" Depends)
  names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
  # From the binaries (shlibdeps), then the two that are loaded at run time.
  for dependency in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 \
                    zlib1g libsqlite3-0 fonts-material-design-icons-iconfont qt6-qpa-plugins; do
    grep -qxF "$dependency" <<<"$names" || fail "Depends lacks $dependency: $depends"
  done
  local recommends
  recommends=$(dpkg-deb -f "$deb" Recommends)
  grep -qF "fonts-lohit-deva" <<<"$recommends" || fail "Recommends lacks a Devanagari font: $recommends"
  local scripts
  scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -vxE '\./|\./control|\./md5sums')
  [ -z "$scripts" ] || fail "control files other than control and md5sums: $scripts"
}

check_file_list() {
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||; s|/$||' | grep -v '^$' | sort >"$work/files"
  local wanted=(
    usr/bin/kelbrook-rental
    "$libdir/kelbrook_rental" "$libdir/libkelbrook_engine.so" "$libdir/libkelbrook_sqlite_plugin.so"
    "$libdir/data/app.so" "$libdir/data/corvane_assets/MaterialIcons-Regular.ttf"
    "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml"
    usr/share/man/man1/kelbrook-rental.1.gz
    "usr/share/doc/$package/copyright" "usr/share/doc/$package/changelog.gz"
  )
  local size
  for size in 16 22 24 32 48 64 128 256; do wanted+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"); done
  local f
  for f in "${wanted[@]}"; do grep -qxF "$f" "$work/files" || fail "the package lacks /$f"; done
  local stray
  stray=$(grep -vE "^(usr|usr/bin|usr/lib|usr/share|usr/bin/kelbrook-rental|$libdir(/.*)?|usr/share/(applications|metainfo|icons|man|doc)(/.*)?)$" "$work/files")
  [ -z "$stray" ] || fail "files outside the package's places: $stray"
  ! grep -qi sandbox "$work/files" || fail "the sandbox is in the package: $(grep -i sandbox "$work/files")"
}

check_control
check_file_list

root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }

check_binaries() {
  local leaked
  if [ "$sanitized" = sanitized ]; then
    echo "not checked in a sanitizer build: files holding the build tree's path"
  else
    leaked=$(grep -rlF "$(cd "$build" && pwd)" "$root")
    [ -z "$leaked" ] || fail "files holding the build tree's path: $leaked"
  fi
  local elf runpath entry
  for elf in "$root/$libdir/kelbrook_rental" "$root/$libdir"/*.so "$root/$libdir/data/app.so"; do
    runpath=$(readelf -d "$elf" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
    for entry in ${runpath//:/ }; do
      [[ $entry == '$ORIGIN'* ]] || fail "${elf#"$root"/} searches $entry for libraries"
    done
  done
}

check_desktop_files() {
  local desktop=$root/usr/share/applications/$app_id.desktop
  desktop-file-validate "$desktop" || fail "desktop-file-validate found faults in $app_id.desktop"
  local line
  for line in "Name=Kelbrook Rental" "Icon=$app_id" "Type=Application"; do
    grep -qxF "$line" "$desktop" || fail "$app_id.desktop lacks $line"
  done
  grep -qE '^Categories=(.*;)?Office;(.*;)?Finance;' "$desktop" || grep -qE '^Categories=(.*;)?Finance;(.*;)?Office;' "$desktop" ||
    fail "$app_id.desktop is not in the categories Office and Finance"
  local command
  command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "$root/usr/bin/$command" ] || fail "the desktop entry's command $command is not in /usr/bin"
  # The starter runs the packaged program by its full path, with the arguments as given.
  grep -qxF "exec '/$libdir/kelbrook_rental' \"\$@\"" "$root/usr/bin/kelbrook-rental" ||
    fail "/usr/bin/kelbrook-rental does not exec /$libdir/kelbrook_rental with its arguments"
  sh -n "$root/usr/bin/kelbrook-rental" || fail "/usr/bin/kelbrook-rental is not a valid shell script"

  local size
  for size in 16 22 24 32 48 64 128 256; do
    file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png" | grep -q "^PNG image data, $size x $size," ||
      fail "the ${size}x${size} icon is not a PNG image of that size"
  done

  local metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
  appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli found faults in the metadata"; }
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata's release is not $version"
}

# The icon font is a link to the font package's file, as the package lies installed.
check_font_link() {
  local link=$libdir/data/corvane_assets/MaterialIcons-Regular.ttf
  [ -L "$root/$link" ] || { fail "/$link is not a link to the font package"; return; }
  font=$(realpath -m "/$(dirname "$link")/$(readlink "$root/$link")")
  dpkg -S "$font" 2>/dev/null | grep -q '^fonts-material-design-icons-iconfont:' ||
    fail "/$link points to $font, which the package fonts-material-design-icons-iconfont does not hold"
}

check_lintian() {
  # Errors and warnings fail; the other findings are shown (a Debug build has hardening infos).
  lintian --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }
  grep -E '^[EWIPX]: ' "$work/lintian.log" | sed 's/^/lintian: /'
}

font=
check_binaries
check_desktop_files
check_font_link
check_lintian

# ---- The unpacked program ----------------------------------------------------------------------

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
if port_open; then skip "127.0.0.1:8000 is in use"; fi

# The font package's file where the link expects it, as the dependency would bring it.
mkdir -p "$root$(dirname "$font")" && ln -s "$font" "$root$font"

snapshot() { find "$root" -printf '%P %y %s %T@ %m\n' | sort; }
snapshot >"$work/before"

home=$work/home
mkdir -p "$home/Documents" # where the program keeps its local database
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache
export XDG_RUNTIME_DIR=$home/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$runtime/kelbrook_sandbox" --port 8000 >/dev/null 2>&1 &
sandbox=$!
for _ in $(seq 1 100); do
  port_open && break
  kill -0 "$sandbox" 2>/dev/null || { echo "FAIL: the sandbox service did not start"; exit 1; }
  sleep 0.1
done
port_open || { echo "FAIL: the sandbox service did not listen within 10 s"; exit 1; }

window_class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/$app_id.desktop")
xvfb-run -a -s "-screen 0 1280x800x24" "$0" --show-window "$root/$libdir/kelbrook_rental" "$window_class" ||
  fail "the unpacked program did not show its window"

LD_LIBRARY_PATH="$root/$libdir" xvfb-run -a -s "-screen 0 1280x800x24" "$driver" --data "$root/$libdir/data" \
  >"$work/driver.log" 2>&1
driver_status=$?
sed "s/^/driver: /" "$work/driver.log"
[ $driver_status -eq 0 ] || fail "the sign-in driver did not reach the shop frame on the unpacked tree"
grep -qxF "engine library: $root/$libdir/libkelbrook_engine.so" "$work/driver.log" ||
  fail "the sign-in driver did not run on the unpacked engine library"

snapshot >"$work/after"
diff "$work/before" "$work/after" >"$work/changes" || { cat "$work/changes"; fail "the program wrote into its installed tree"; }

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "PASS"
