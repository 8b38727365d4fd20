# Shared helpers for the project's CMake files.

# kelbrook_library(<target> [HEADERS <header>...] SOURCES <file>... [PUBLIC <lib>...] [PRIVATE <lib>...])
#
# One folder below app/ as one static library. HEADERS are the folder's public headers: a target
# that links the library includes them as "<folder>/<header>" (for example "core/json/json_value.h").
# Every library has an include root of its own in the build tree that holds a forwarding header for
# each public header and nothing else, so a target sees exactly the headers of the libraries it links
# (PUBLIC links pass on). An include that points the wrong way, or at a folder the target does not
# link, fails to compile. Internal headers (detail/) are listed under SOURCES; the library's own
# files include them as "detail/<header>".
function(kelbrook_library target)
  cmake_parse_arguments(L "" "" "HEADERS;SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(NOT L_SOURCES)
    message(FATAL_ERROR "kelbrook_library(${target}): no SOURCES")
  endif()
  add_library(${target} STATIC ${L_SOURCES} ${L_HEADERS})
  file(RELATIVE_PATH folder ${KELBROOK_APP_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${KELBROOK_INCLUDE_ROOT}/${target})
  kelbrook_forwarding_headers(${root} "${folder}" ${L_HEADERS})
  target_include_directories(${target} PUBLIC ${root})
  # The library's own files find its internal headers as "detail/<header>".
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${KELBROOK_WARNINGS})
  target_link_libraries(${target} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
endfunction()

# Writes <root>/<folder>/<header> for each header, each including the real file by its full path;
# forwarding headers left from an earlier configure whose header is no longer listed are removed.
# Files are rewritten only when their text changes, so configuring again rebuilds nothing.
function(kelbrook_forwarding_headers root folder)
  set(wanted)
  foreach(header IN LISTS ARGN)
    if(folder)
      set(visible ${root}/${folder}/${header})
    else()
      set(visible ${root}/${header})
    endif()
    file(CONFIGURE OUTPUT ${visible}
      CONTENT "#pragma once\n// Forwarding header: see kelbrook_library in cmake/kelbrook.cmake.\n#include \"${CMAKE_CURRENT_SOURCE_DIR}/${header}\"\n")
    list(APPEND wanted ${visible})
  endforeach()
  file(GLOB_RECURSE present ${root}/*)
  foreach(file IN LISTS present)
    if(NOT file IN_LIST wanted)
      file(REMOVE ${file})
    endif()
  endforeach()
endfunction()

# kelbrook_add_test(<source> LINK_LIBRARIES <lib>...)
#
# A test program of one *_test.cpp file in the current folder below tests/, run by CTest. The test
# is named after its path below tests/ ("core/json/json_value_test.cpp" -> core_json_json_value_test)
# and links the test support and the libraries named, nothing else.
function(kelbrook_add_test source)
  cmake_parse_arguments(T "" "" "LINK_LIBRARIES" ${ARGN})
  file(RELATIVE_PATH rel ${KELBROOK_TESTS_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  string(REGEX REPLACE "\\.cpp$" "" name ${rel})
  string(REPLACE "/" "_" name ${name})
  set(target test_${name})
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE kelbrook_testsupport ${T_LINK_LIBRARIES})
  target_compile_options(${target} PRIVATE ${KELBROOK_WARNINGS})
  # Every test program lies in <build>/tests, where the tests that load files beside themselves
  # expect them.
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${target})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELBROOK_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 300)
endfunction()

# kelbrook_write_link_map(<file> <folder>...)
#
# Writes the links of every library and program declared in the folders (relative to the top of the
# tree) and below them, one line per link (a target without links has a line of its own):
#   <target> PUBLIC|PRIVATE <linked target or library>
# scripts/library_map.sh draws the map of docs/ARCHITECTURE.md from it, and the test tree_library_map
# checks that the committed map still says the same.
function(kelbrook_write_link_map file)
  set(targets)
  foreach(folder IN LISTS ARGN)
    kelbrook_targets_below(${PROJECT_SOURCE_DIR}/${folder} found)
    list(APPEND targets ${found})
  endforeach()
  set(lines)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(passed ${target} INTERFACE_LINK_LIBRARIES)
    if(NOT links)
      list(APPEND lines "${target}")
      continue()
    endif()
    foreach(link IN LISTS links)
      # A link made from another folder comes wrapped in "::@(<folder id>)" ... "::@" markers.
      if(link MATCHES "^::@")
        continue()
      endif()
      if(passed AND link IN_LIST passed)
        list(APPEND lines "${target} PUBLIC ${link}")
      else()
        list(APPEND lines "${target} PRIVATE ${link}")
      endif()
    endforeach()
  endforeach()
  list(JOIN lines "\n" text)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}\n")
endfunction()

# The build system targets of the folders added below a folder, then of the folder itself.
function(kelbrook_targets_below folder out)
  set(targets)
  get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    kelbrook_targets_below(${child} found)
    list(APPEND targets ${found})
  endforeach()
  get_property(own DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  list(APPEND targets ${own})
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
