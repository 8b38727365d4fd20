#!/usr/bin/env bash
# Builds the third-party parts of the Windows program from Debian's source packages, cross-compiled
# with MinGW-w64, into a cache folder outside the tree:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/kelbrook-windows/<part>-<version>-<options hash>
# Each part is built once per machine; a new source version or a change of its options (this
# script's recipe for it) gives a new folder name and so a new build. A folder counts only once its
# ".complete" mark is written, at the end of its build.
#
#   scripts/windows_deps.sh          build what is missing, then print the prefixes (one CMake list)
#   scripts/windows_deps.sh --print  print them only (fails when a part is missing)
#
# Nothing is downloaded except through apt: the source packages come from the machine's own
# Debian mirrors (a deb-src entry is added beside its sources when there is none).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
TOOLCHAIN=$ROOT/cmake/mingw-w64.cmake
CACHE=${KELBROOK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelbrook-windows}
JOBS=${JOBS:-$(nproc)}
# Debian's Qt of the same version supplies the tools run during the build (moc, rcc, uic).
QT_HOST_PATH=/usr
QT_HOST_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake

log() { echo "windows_deps: $*" >&2; }
die() { log "$*"; exit 1; }

# Only the modules and features the program uses: Core, Gui, Widgets, Network (Schannel TLS),
# PrintSupport, the windows platform plug-in and the Windows styles.
QT_OPTIONS=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DQT_BUILD_BENCHMARKS=OFF
  -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_opengl=OFF
  -DFEATURE_vulkan=OFF
  -DFEATURE_concurrent=OFF
  -DFEATURE_testlib=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_openssl=OFF
  -DFEATURE_schannel=ON
  -DFEATURE_printsupport=ON
  -DFEATURE_icu=OFF
  -DFEATURE_jpeg=OFF
  -DFEATURE_gif=OFF
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_doubleconversion=OFF
)
# SQLite's amalgamation as one DLL, compiled with the options Debian builds its own library with
# (debian/rules of the same source package), so that both programs get the same SQLite.
SQLITE_CFLAGS=(-O2 -fno-strict-aliasing
  -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS
  -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1
  -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_ALLOW_ROWID_IN_VIEW -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1
  -DSQLITE_ENABLE_LOAD_EXTENSION -DSQLITE_ENABLE_JSON1 -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1
  -DSQLITE_ENABLE_FTS3_TOKENIZER=1 -DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_PREUPDATE_HOOK
  -DSQLITE_ENABLE_SESSION -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000
  "-DSQLITE_API=__declspec(dllexport)")

options_hash() { printf '%s\n' "$@" | sha256sum | cut -c1-12; }

# source_version <source package>: the version apt would fetch.
source_version() {
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1
}

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# The same mirrors, suites and components as the machine's own Debian entries, for source packages.
ensure_deb_src() {
  if [ -n "$(source_version qt6-base)" ]; then return 0; fi
  local own=/etc/apt/sources.list.d/debian.sources
  if [ -f "$own" ]; then
    sed 's/^Types:.*/Types: deb-src/' "$own" | as_root tee /etc/apt/sources.list.d/kelbrook-deb-src.sources >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      as_root tee /etc/apt/sources.list.d/kelbrook-deb-src.list >/dev/null
  else
    die "no apt sources found to derive a deb-src entry from"
  fi
  log "added Debian source entries (/etc/apt/sources.list.d/kelbrook-deb-src.*); updating apt"
  as_root apt-get update -qq
  [ -n "$(source_version qt6-base)" ] || die "apt has no source package qt6-base"
}

# fetch <source package> <version> <work folder>: unpacks the source there, prints its folder.
fetch() {
  local package=$1 version=$2 work=$3
  mkdir -p "$work"
  (cd "$work" && apt-get source -qq "$package=$version" >/dev/null 2>&1) ||
    (cd "$work" && apt-get source "$package=$version" >&2) || die "apt-get source $package failed"
  find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# The version of the Linux Qt in use, so the cross-built one matches its host tools exactly.
qt_version() {
  dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || source_version qt6-base
}

# Our patches to Debian's Qt source (packaging/windows/patches/qtbase-*.patch), applied in order.
QT_PATCHES=("$ROOT"/packaging/windows/patches/qtbase-*.patch)

build_qt() {
  local version; version=$(qt_version)
  local key="qtbase-${version%%+*}-$(options_hash "$version" "${QT_OPTIONS[@]}" "$(cat "$TOOLCHAIN")" \
    "$(cat "${QT_PATCHES[@]}")")"
  QT_PREFIX=$CACHE/$key
  [ -f "$QT_PREFIX/.complete" ] && return 0
  [ "${PRINT_ONLY:-0}" = 1 ] && die "missing $QT_PREFIX"
  local work=$CACHE/work/$key
  # A build that was interrupted goes on where it stopped.
  if [ ! -f "$work/build/build.ninja" ]; then
    ensure_deb_src
    rm -rf "$work" "$QT_PREFIX"
    local src; src=$(fetch qt6-base "$version" "$work/src")
    local patch
    for patch in "${QT_PATCHES[@]}"; do
      patch -d "$src" -p1 --quiet <"$patch" || die "applying $(basename "$patch") to Qt failed"
    done
    log "configuring Qt $version for Windows"
    cmake -S "$src" -B "$work/build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
      -DCMAKE_INSTALL_PREFIX="$QT_PREFIX" \
      -DQT_HOST_PATH=$QT_HOST_PATH -DQT_HOST_PATH_CMAKE_DIR=$QT_HOST_CMAKE_DIR \
      "${QT_OPTIONS[@]}" >"$work/configure.log" 2>&1 ||
      { tail -n 60 "$work/configure.log" >&2; rm -rf "$work/build"; die "Qt configure failed"; }
  fi
  log "building Qt $version for Windows into $QT_PREFIX (about 20 minutes on two otherwise idle cores)"
  cmake --build "$work/build" --parallel "$JOBS" >"$work/build.log" 2>&1 ||
    { tail -n 60 "$work/build.log" >&2; die "Qt build failed (log: $work/build.log)"; }
  cmake --install "$work/build" >/dev/null
  touch "$QT_PREFIX/.complete"
  rm -rf "$work"
}

# QCoro: the program uses its coroutine types only, which are header-only (the Linux program needs
# none of QCoro's libraries either), so Debian's headers of the same version serve the Windows
# build, with CMake targets of the same names that carry no library.
build_qcoro() {
  local version; version=$(dpkg-query -W -f='${Version}' qcoro-qt6-dev 2>/dev/null) ||
    die "qcoro-qt6-dev is not installed"
  QCORO_PREFIX=$CACHE/qcoro-headers-${version%%-*}
  [ -f "$QCORO_PREFIX/.complete" ] && return 0
  [ "${PRINT_ONLY:-0}" = 1 ] && die "missing $QCORO_PREFIX"
  rm -rf "$QCORO_PREFIX"
  mkdir -p "$QCORO_PREFIX/include" "$QCORO_PREFIX/lib/cmake/QCoro6"
  cp -r /usr/include/qcoro6 "$QCORO_PREFIX/include/"
  cat >"$QCORO_PREFIX/lib/cmake/QCoro6/QCoro6Config.cmake" <<'CMAKE'
# QCoro's coroutine types for the Windows build: headers only, no library.
get_filename_component(_qcoro_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET QCoro6::Coro)
  set(_qcoro_include "${_qcoro_prefix}/include/qcoro6;${_qcoro_prefix}/include/qcoro6/qcoro;${_qcoro_prefix}/include/qcoro6/QCoro")
  add_library(QCoro6::Coro INTERFACE IMPORTED)
  set_target_properties(QCoro6::Coro PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_qcoro_include}")
  add_library(QCoro6::Core INTERFACE IMPORTED)
  set_target_properties(QCoro6::Core PROPERTIES INTERFACE_LINK_LIBRARIES "QCoro6::Coro;Qt6::Core")
  add_library(QCoro6::Network INTERFACE IMPORTED)
  set_target_properties(QCoro6::Network PROPERTIES INTERFACE_LINK_LIBRARIES "QCoro6::Core;Qt6::Network")
endif()
foreach(_qcoro_component IN LISTS QCoro6_FIND_COMPONENTS)
  if(_qcoro_component MATCHES "^(Coro|Core|Network)$")
    set(QCoro6_${_qcoro_component}_FOUND TRUE)
  else()
    set(QCoro6_${_qcoro_component}_FOUND FALSE)
  endif()
endforeach()
CMAKE
  echo "set(PACKAGE_VERSION ${version%%-*})
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()" >"$QCORO_PREFIX/lib/cmake/QCoro6/QCoro6ConfigVersion.cmake"
  touch "$QCORO_PREFIX/.complete"
}

# dll_version_resource <x.y.z> <dll name> <description> <company> <copyright> [product]: the version
# block of a third-party DLL built here (a resource script), so that every DLL the program ships
# names its version to Windows. The product is the DLL's name unless given.
dll_version_resource() {
  local numbers; numbers=$(tr '.' ',' <<<"$1"),0
  cat <<EOF
#include <winver.h>
VS_VERSION_INFO VERSIONINFO
 FILEVERSION $numbers
 PRODUCTVERSION $numbers
 FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
 FILEFLAGS 0x0L
 FILEOS VOS__WINDOWS32
 FILETYPE VFT_DLL
 FILESUBTYPE VFT2_UNKNOWN
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904e4"
        BEGIN
            VALUE "CompanyName", "$4"
            VALUE "FileDescription", "$3"
            VALUE "FileVersion", "$1"
            VALUE "InternalName", "$2"
            VALUE "LegalCopyright", "$5"
            VALUE "OriginalFilename", "$2.dll"
            VALUE "ProductName", "${6:-$2}"
            VALUE "ProductVersion", "$1"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1252
    END
END
EOF
}

# dll_version_object <rc text> <output .o>: the resource script compiled for linking into a DLL.
dll_version_object() {
  printf '%s\n' "$1" >"$2.rc"
  x86_64-w64-mingw32-windres -O coff -o "$2" "$2.rc" || die "compiling the version block $2 failed"
}

QRENCODE_RESOURCE_ARGS=(qrencode "QR code encoding library" "Kentaro Fukuchi" "LGPL-2.1-or-later")
XLSXWRITER_RESOURCE_ARGS=(xlsxwriter "Excel XLSX writing library" "John McNamara" "BSD-2-Clause")

# sqlite_version_resource <x.y.z>: the version block of sqlite3.dll (dll_version_resource below).
sqlite_version_resource() {
  dll_version_resource "$1" sqlite3 "SQLite database library" SQLite \
    "Public domain (https://sqlite.org/copyright.html)" SQLite
}

build_sqlite() {
  local version; version=$(dpkg-query -W -f='${Version}' libsqlite3-dev 2>/dev/null || source_version sqlite3)
  local key="sqlite-${version%%-*}-$(options_hash "$version" "${SQLITE_CFLAGS[@]}" "$(cat "$TOOLCHAIN")" \
    "$(sqlite_version_resource 0.0.0)")"
  SQLITE_PREFIX=$CACHE/$key
  [ -f "$SQLITE_PREFIX/.complete" ] && return 0
  [ "${PRINT_ONLY:-0}" = 1 ] && die "missing $SQLITE_PREFIX"
  ensure_deb_src
  command -v tclsh >/dev/null || die "tclsh is needed to make SQLite's amalgamation (package tcl)"
  log "building SQLite $version for Windows into $SQLITE_PREFIX"
  local work=$CACHE/work/$key
  rm -rf "$work" "$SQLITE_PREFIX"
  local src; src=$(fetch sqlite3 "$version" "$work/src")
  # The amalgamation (sqlite3.c, sqlite3.h) is generated on the build machine by SQLite's own make.
  mkdir -p "$work/gen"
  (cd "$work/gen" && "$src/configure" --disable-tcl >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) ||
    { tail -n 40 "$work"/gen/*.log >&2; die "making SQLite's amalgamation failed"; }
  mkdir -p "$SQLITE_PREFIX/bin" "$SQLITE_PREFIX/lib" "$SQLITE_PREFIX/include"
  sqlite_version_resource "${version%%-*}" >"$work/gen/sqlite3_version.rc"
  x86_64-w64-mingw32-windres -O coff -o "$work/gen/sqlite3_version.o" "$work/gen/sqlite3_version.rc" ||
    die "compiling sqlite3.dll's version block failed"
  x86_64-w64-mingw32-gcc-posix "${SQLITE_CFLAGS[@]}" -shared -static -o "$SQLITE_PREFIX/bin/sqlite3.dll" \
    "$work/gen/sqlite3.c" "$work/gen/sqlite3_version.o" -Wl,--out-implib,"$SQLITE_PREFIX/lib/libsqlite3.dll.a" ||
    die "compiling sqlite3.dll failed"
  x86_64-w64-mingw32-strip --strip-unneeded "$SQLITE_PREFIX/bin/sqlite3.dll"
  cp "$work/gen/sqlite3.h" "$src/src/sqlite3ext.h" "$SQLITE_PREFIX/include/" 2>/dev/null ||
    cp "$work/gen/sqlite3.h" "$SQLITE_PREFIX/include/"
  touch "$SQLITE_PREFIX/.complete"
  rm -rf "$work"
}

# nlohmann's JSON is header-only: Debian's headers and CMake files, copied as they are.
build_json() {
  local version; version=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev 2>/dev/null) ||
    die "nlohmann-json3-dev is not installed"
  JSON_PREFIX=$CACHE/nlohmann-json-${version%%-*}
  [ -f "$JSON_PREFIX/.complete" ] && return 0
  [ "${PRINT_ONLY:-0}" = 1 ] && die "missing $JSON_PREFIX"
  rm -rf "$JSON_PREFIX"
  mkdir -p "$JSON_PREFIX/include" "$JSON_PREFIX/share/cmake"
  cp -r /usr/include/nlohmann "$JSON_PREFIX/include/"
  cp -r /usr/share/cmake/nlohmann_json "$JSON_PREFIX/share/cmake/"
  touch "$JSON_PREFIX/.complete"
}

# The engine's text-handling data (data/icudtl.dat): the common data of Debian's ICU, taken from its
# library, with the locales the shops use (English and Hindi, India) and without the character-set
# converters and transliterators, which nothing on the counter needs.
ICU_KEEP_LOCALES='root|en|en_IN|en_001|hi|hi_IN|hi_Latn|res_index'
build_icu_data() {
  local library; library=$(ls /usr/lib/x86_64-linux-gnu/libicudata.so.[0-9]* 2>/dev/null | sort -V | tail -n 1)
  [ -n "$library" ] || die "Debian's ICU library (libicudata) is not installed"
  command -v icupkg >/dev/null || die "icupkg is needed to trim ICU's data (package icu-devtools)"
  local major; major=$(sed -n 's/.*libicudata\.so\.\([0-9]*\).*/\1/p' <<<"$library")
  local version; version=$(dpkg-query -S "$library" | cut -d: -f1 | xargs dpkg-query -W -f='${Version}')
  local key="icudata-${version%%-*}-$(options_hash "$version" "$ICU_KEEP_LOCALES")"
  ICU_PREFIX=$CACHE/$key
  [ -f "$ICU_PREFIX/.complete" ] && return 0
  [ "${PRINT_ONLY:-0}" = 1 ] && die "missing $ICU_PREFIX"
  log "extracting ICU $version data into $ICU_PREFIX"
  local work=$CACHE/work/$key name="icudt${major}l"
  rm -rf "$work" "$ICU_PREFIX"
  mkdir -p "$work" "$ICU_PREFIX/share"
  # The data is one read-only symbol of the library; its offset in the file is its address less
  # the address of the section holding it, plus that section's offset.
  local symbol; symbol=$(nm -D -S "$library" | awk -v n="icudt${major}_dat" '$4 == n {print $1, $2}')
  [ -n "$symbol" ] || die "no icudt${major}_dat in $library"
  local address size; read -r address size <<<"$symbol"
  local section; section=$(readelf -S -W "$library" | awk '$2 == ".rodata" {print $4, $5}')
  local section_address section_offset; read -r section_address section_offset <<<"$section"
  local offset=$(( 0x$address - 0x$section_address + 0x$section_offset ))
  dd if="$library" of="$work/$name.dat" bs=1M iflag=skip_bytes,count_bytes skip="$offset" count=$((0x$size)) status=none
  icupkg -l "$work/$name.dat" >"$work/items" || die "the data taken from $library is not ICU data"
  { grep -E '(^|/)[a-z]{2,3}(_[A-Za-z0-9]*)*\.res$' "$work/items" | grep -vE "(^|/)($ICU_KEEP_LOCALES)\.res\$"
    grep -E '\.cnv$|^translit/' "$work/items"; } >"$work/remove.txt"
  # (icupkg reads a list of items from a file whose name ends in .txt)
  icupkg -r "$work/remove.txt" "$work/$name.dat" "$ICU_PREFIX/share/icudtl.dat" >/dev/null ||
    die "trimming ICU's data failed"
  touch "$ICU_PREFIX/.complete"
  rm -rf "$work"
}

# fetch_upstream <source package> <version> <work folder>: the source as fetch gives it, or, when the
# mirror holds the upstream tarball of Debian's package but not Debian's own part of it, that
# tarball unpacked (the two builds below use none of Debian's patches). Prints its folder.
fetch_upstream() {
  local package=$1 version=$2 work=$3
  mkdir -p "$work"
  if (cd "$work" && apt-get source -qq "$package=$version" >/dev/null 2>&1); then
    find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1
    return 0
  fi
  local orig; orig=$(find "$work" -maxdepth 1 -name "${package}_*.orig.tar.*" | head -n 1)
  [ -n "$orig" ] || die "apt-get source $package failed"
  log "Debian's part of $package is not on the mirror; building its upstream source"
  tar -xf "$orig" -C "$work" || die "unpacking $orig failed"
  find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# libqrencode (the machines' QR labels) as one DLL, from the C files its own build compiles; each in
# a cache folder of its own, so that nothing of Qt's is touched.
QRENCODE_CFLAGS=(-O2 -DSTATIC_IN_RELEASE=static)
build_qrencode() {
  local version; version=$(dpkg-query -W -f='${Version}' libqrencode-dev 2>/dev/null || source_version qrencode)
  version=${version%+b*} # a binary-only rebuild (+bN) has the source of the version before it
  local upstream=${version%%-*}
  local resource; resource=$(dll_version_resource "$upstream" "${QRENCODE_RESOURCE_ARGS[@]}")
  local key="qrencode-$upstream-$(options_hash "$version" "${QRENCODE_CFLAGS[@]}" "$(cat "$TOOLCHAIN")" "$resource")"
  QRENCODE_PREFIX=$CACHE/$key
  [ -f "$QRENCODE_PREFIX/.complete" ] && return 0
  [ "${PRINT_ONLY:-0}" = 1 ] && die "missing $QRENCODE_PREFIX"
  ensure_deb_src
  log "building libqrencode $version for Windows into $QRENCODE_PREFIX"
  local work=$CACHE/work/$key
  rm -rf "$work" "$QRENCODE_PREFIX"
  local src; src=$(fetch_upstream qrencode "$version" "$work/src")
  local major minor micro; IFS=. read -r major minor micro <<<"$upstream"
  mkdir -p "$QRENCODE_PREFIX/bin" "$QRENCODE_PREFIX/lib" "$QRENCODE_PREFIX/include"
  dll_version_object "$resource" "$work/qrencode_version.o"
  (cd "$src" && x86_64-w64-mingw32-gcc-posix "${QRENCODE_CFLAGS[@]}" -DMAJOR_VERSION="$major" \
    -DMINOR_VERSION="$minor" -DMICRO_VERSION="${micro:-0}" -DVERSION="\"$upstream\"" -shared -static \
    -o "$QRENCODE_PREFIX/bin/qrencode.dll" bitstream.c mask.c mmask.c mqrspec.c qrencode.c qrinput.c qrspec.c \
    rsecc.c split.c "$work/qrencode_version.o" -Wl,--out-implib,"$QRENCODE_PREFIX/lib/libqrencode.dll.a") || die "compiling qrencode.dll failed"
  x86_64-w64-mingw32-strip --strip-unneeded "$QRENCODE_PREFIX/bin/qrencode.dll"
  cp "$src/qrencode.h" "$QRENCODE_PREFIX/include/"
  touch "$QRENCODE_PREFIX/.complete"
  rm -rf "$work"
}

# libxlsxwriter ("Export Excel") as one DLL with its bundled zip writer and MD5, the locale-free
# number writer, and MinGW's static zlib inside.
XLSXWRITER_CFLAGS=(-O2 -DNOCRYPT -DNOUNCRYPT -DUSE_DTOA_LIBRARY)
build_xlsxwriter() {
  local version; version=$(dpkg-query -W -f='${Version}' libxlsxwriter-dev 2>/dev/null || source_version libxlsxwriter)
  version=${version%+b*}
  local resource; resource=$(dll_version_resource "${version%%-*}" "${XLSXWRITER_RESOURCE_ARGS[@]}")
  local key="xlsxwriter-${version%%-*}-$(options_hash "$version" "${XLSXWRITER_CFLAGS[@]}" "$(cat "$TOOLCHAIN")" \
    "$resource")"
  XLSXWRITER_PREFIX=$CACHE/$key
  [ -f "$XLSXWRITER_PREFIX/.complete" ] && return 0
  [ "${PRINT_ONLY:-0}" = 1 ] && die "missing $XLSXWRITER_PREFIX"
  [ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || die "MinGW's zlib is needed (package libz-mingw-w64-dev)"
  ensure_deb_src
  log "building libxlsxwriter $version for Windows into $XLSXWRITER_PREFIX"
  local work=$CACHE/work/$key
  rm -rf "$work" "$XLSXWRITER_PREFIX"
  local src; src=$(fetch_upstream libxlsxwriter "$version" "$work/src")
  mkdir -p "$XLSXWRITER_PREFIX/bin" "$XLSXWRITER_PREFIX/lib" "$XLSXWRITER_PREFIX/include"
  dll_version_object "$resource" "$work/xlsxwriter_version.o"
  (cd "$src" && x86_64-w64-mingw32-gcc-posix "${XLSXWRITER_CFLAGS[@]}" -Iinclude -shared -static \
    -o "$XLSXWRITER_PREFIX/bin/xlsxwriter.dll" src/*.c third_party/minizip/ioapi.c third_party/minizip/zip.c \
    third_party/minizip/iowin32.c third_party/tmpfileplus/tmpfileplus.c third_party/md5/md5.c \
    third_party/dtoa/emyg_dtoa.c "$work/xlsxwriter_version.o" -lz -Wl,--out-implib,"$XLSXWRITER_PREFIX/lib/libxlsxwriter.dll.a" \
    >"$work/compile.log" 2>&1) || { tail -n 40 "$work/compile.log" >&2; die "compiling xlsxwriter.dll failed"; }
  x86_64-w64-mingw32-strip --strip-unneeded "$XLSXWRITER_PREFIX/bin/xlsxwriter.dll"
  cp -r "$src/include/xlsxwriter.h" "$src/include/xlsxwriter" "$XLSXWRITER_PREFIX/include/"
  touch "$XLSXWRITER_PREFIX/.complete"
  rm -rf "$work"
}

main() {
  [ "${1:-}" = --print ] && PRINT_ONLY=1
  mkdir -p "$CACHE"
  build_qt
  build_qcoro
  build_sqlite
  build_json
  build_icu_data
  build_qrencode
  build_xlsxwriter
  echo "$QT_PREFIX;$QCORO_PREFIX;$SQLITE_PREFIX;$JSON_PREFIX;$ICU_PREFIX;$QRENCODE_PREFIX;$XLSXWRITER_PREFIX"
}

main "$@"
