# Fails when a screen object of the build depends, directly or through another header, on SQLite's
# header or on the database's private headers: the screens see the local store only through its
# public headers. Reads the dependencies Ninja recorded while compiling (ninja -t deps).
#   cmake -DBUILD_DIR=<build tree> -DNINJA=<ninja> -P check_feature_headers.cmake
execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t deps
  OUTPUT_VARIABLE deps RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ninja -t deps failed in ${BUILD_DIR}")
endif()

string(REPLACE "\n" ";" lines "${deps}")
set(object "")
set(objects 0)
set(offences "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ \t].*): #deps")
    set(object "${CMAKE_MATCH_1}")
    if(object MATCHES "/kelbrook_features_[a-z]+\\.dir/")
      math(EXPR objects "${objects} + 1")
    endif()
    continue()
  endif()
  if(NOT object MATCHES "/kelbrook_features_[a-z]+\\.dir/")
    continue()
  endif()
  string(STRIP "${line}" header)
  if(header MATCHES "(^|/)sqlite3\\.h$" OR header MATCHES "core/database/detail/")
    list(APPEND offences "${object} -> ${header}")
  endif()
endforeach()

if(objects EQUAL 0)
  message(FATAL_ERROR "No screen objects in ${BUILD_DIR}'s dependency log: build the tree first")
endif()
if(offences)
  list(JOIN offences "\n  " shown)
  message(FATAL_ERROR "Screens that see the database's private headers:\n  ${shown}")
endif()
message(STATUS "${objects} screen objects, none sees SQLite or the database's private headers")
