# The program's version, kept here alone: the Linux tree, its Debian package and the Windows host
# project (its version block) all read it. The build number counts builds of one version; a build
# machine that numbers its builds passes its own (-DKELBROOK_BUILD_NUMBER=<n>).
set(KELBROOK_VERSION 1.0.0)
set(KELBROOK_DEFAULT_BUILD_NUMBER 1)
if(NOT DEFINED KELBROOK_BUILD_NUMBER OR KELBROOK_BUILD_NUMBER STREQUAL "")
  set(KELBROOK_BUILD_NUMBER ${KELBROOK_DEFAULT_BUILD_NUMBER})
endif()
# As the package and the version block's texts show it: 1.0.0+1.
set(KELBROOK_VERSION_TEXT "${KELBROOK_VERSION}+${KELBROOK_BUILD_NUMBER}")
# As the Windows version block's numbers show it: 1,0,0,1.
string(REPLACE "." "," KELBROOK_VERSION_COMMAS "${KELBROOK_VERSION},${KELBROOK_BUILD_NUMBER}")
# The day this version was released (the package's changelog and its AppStream release).
set(KELBROOK_RELEASE_DATE 2026-12-15)

# kelbrook_msi_version(<out> <major.minor.patch> <build number>): the Windows installer's
# ProductVersion. Windows Installer compares only its first three fields (at most 255, 255 and
# 65535), so the build number goes into the third: major.minor.(patch * 1000 + build). Every build
# then installs over the one before it, and every later version over every build of an earlier one:
# 1.0.0+1 is 1.0.1, 1.0.0+2 is 1.0.2, 1.0.1+1 is 1.0.1001. Patch levels up to 64 and build numbers
# up to 999 fit; anything else stops the build.
function(kelbrook_msi_version out version build)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "The version ${version} is not major.minor.patch")
  endif()
  set(major ${CMAKE_MATCH_1})
  set(minor ${CMAKE_MATCH_2})
  set(patch ${CMAKE_MATCH_3})
  if(NOT build MATCHES "^[0-9]+$" OR build GREATER 999 OR build LESS 1)
    message(FATAL_ERROR "The build number ${build} is not between 1 and 999")
  endif()
  if(major GREATER 255 OR minor GREATER 255 OR patch GREATER 64)
    message(FATAL_ERROR "The version ${version} does not fit Windows Installer's ProductVersion")
  endif()
  math(EXPR third "${patch} * 1000 + ${build}")
  set(${out} "${major}.${minor}.${third}" PARENT_SCOPE)
endfunction()

# Run as a script it prints the installer's version:
#   cmake -DKELBROOK_BUILD_NUMBER=2 -P cmake/version.cmake   ->  1.0.2
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kelbrook_msi_version(msi_version ${KELBROOK_VERSION} ${KELBROOK_BUILD_NUMBER})
  message(NOTICE "${msi_version}")
endif()

# kelbrook_version_resource(<target> <description> <file name>): on Windows, gives the target's DLL
# a version block with the program's version (the same numbers and texts as kelbrook_rental.exe's).
function(kelbrook_version_resource target description file_name)
  if(NOT WIN32)
    return()
  endif()
  set(KELBROOK_RC_DESCRIPTION "${description}")
  set(KELBROOK_RC_INTERNAL_NAME "${target}")
  set(KELBROOK_RC_FILE_NAME "${file_name}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version_resource.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
