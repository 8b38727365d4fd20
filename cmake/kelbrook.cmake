# Shared helpers for the project's CMake files.

# kelbrook_library(<target> [HEADERS <header>...] SOURCES <file>... [PUBLIC <lib>...] [PRIVATE <lib>...])
#
# One folder below app/ as one static library. HEADERS are the folder's public headers: a target
# that links the library includes them as "<folder>/<header>" (for example "core/api/json_codec.h").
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
# is named after its path below tests/ ("core/api/json_codec_test.cpp" -> core_api_json_codec_test)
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
