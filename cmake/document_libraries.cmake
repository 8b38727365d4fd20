# The libraries behind the program's documents: libxlsxwriter (Excel workbooks) and libqrencode (QR
# codes on machine labels). On Linux they are Debian's packages (libxlsxwriter-dev,
# libqrencode-dev) and required; the Windows build finds the copies that scripts/windows_deps.sh
# cross-builds (on CMAKE_PREFIX_PATH) and, without one, leaves its feature out of the program:
# KELBROOK_HAS_XLSX and KELBROOK_HAS_QRENCODE say which are in.

# kelbrook_document_library(<target> <header> <library name> <flag>): the imported target and the flag.
function(kelbrook_document_library target header name flag)
  find_path(${flag}_INCLUDE_DIR ${header})
  find_library(${flag}_LIBRARY NAMES ${name} lib${name})
  if(${flag}_INCLUDE_DIR AND ${flag}_LIBRARY)
    add_library(${target} UNKNOWN IMPORTED)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${${flag}_LIBRARY}"
                                               INTERFACE_INCLUDE_DIRECTORIES "${${flag}_INCLUDE_DIR}")
    set(${flag} 1 PARENT_SCOPE)
    return()
  endif()
  if(NOT WIN32)
    message(FATAL_ERROR "${header} and the library ${name} are needed (./dev.sh installs them)")
  endif()
  message(WARNING "${header} not found: this Windows build is made without what needs ${name}")
  set(${flag} 0 PARENT_SCOPE)
endfunction()

kelbrook_document_library(Kelbrook::xlsxwriter xlsxwriter.h xlsxwriter KELBROOK_HAS_XLSX)
kelbrook_document_library(Kelbrook::qrencode qrencode.h qrencode KELBROOK_HAS_QRENCODE)
