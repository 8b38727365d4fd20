# The Windows preset's toolchain: MinGW-w64 (mingw-w64.cmake) with the third-party parts that
# scripts/windows_deps.sh cross-builds into its cache folder. KELBROOK_WINDOWS_DEPS lists their
# prefixes (the script prints that list); Qt's build tools come from Debian's Qt of the same version.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

set(KELBROOK_WINDOWS_DEPS "$ENV{KELBROOK_WINDOWS_DEPS}" CACHE STRING
    "Prefixes of the cross-built third-party parts (from scripts/windows_deps.sh)")
# Checks that CMake compiles in scratch projects see the same prefixes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELBROOK_WINDOWS_DEPS)

# Packages and libraries are looked for inside these prefixes (and MinGW's own) only.
list(APPEND CMAKE_FIND_ROOT_PATH ${KELBROOK_WINDOWS_DEPS})

set(QT_HOST_PATH /usr CACHE PATH "Qt of the build machine, for moc, rcc and uic")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH
    "CMake files of the build machine's Qt")

# zlib (Debian's libz-mingw-w64-dev) is linked in, so that no zlib1.dll has to ship.
set(ZLIB_USE_STATIC_LIBS ON)
