# The Debian package for Linux desktops (cpack -G DEB in a configured build tree):
#
#   /usr/lib/kelbrook-rental/   the runnable tree: kelbrook_rental, libkelbrook_engine.so,
#                               libkelbrook_sqlite_plugin.so, data/app.so, data/corvane_assets/
#   /usr/bin/kelbrook-rental    the starter
#   /usr/share/...              desktop entry, hicolor icons, AppStream metadata, manual page,
#                               copyright and changelog
#
# The icon font is not copied: data/corvane_assets holds a link to the font package's file. The
# sandbox service, the tests and the benchmarks have no install rules and stay out.

set(KELBROOK_PACKAGE_NAME kelbrook-rental)
set(KELBROOK_PACKAGE_ID in.kelbrook.rental) # desktop entry, icon and AppStream component
set(KELBROOK_PACKAGE_PREFIX /usr)
set(KELBROOK_PACKAGE_LIBDIR lib/${KELBROOK_PACKAGE_NAME})
set(KELBROOK_PACKAGE_PROGRAM ${KELBROOK_PACKAGE_PREFIX}/${KELBROOK_PACKAGE_LIBDIR}/kelbrook_rental)
set(KELBROOK_PACKAGE_ICON_SIZES 16 22 24 32 48 64 128 256)
set(KELBROOK_PACKAGE_MAINTAINER "Kelbrook Rental maintainers <maintainers@kelbrook.in>" CACHE STRING
    "Maintainer field of the Debian package")
set(KELBROOK_ICON_FONT_PACKAGE fonts-material-design-icons-iconfont)
set(KELBROOK_ICON_FONT_FILE /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf)

set(linux_sources ${PROJECT_SOURCE_DIR}/packaging/linux)
set(package_files ${CMAKE_BINARY_DIR}/packaging)

# A date YYYY-MM-DD as a changelog writes it ("Tue, 15 Dec 2026 00:00:00 +0000").
function(kelbrook_rfc2822_date iso out)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "Not a YYYY-MM-DD date: ${iso}")
  endif()
  set(day ${CMAKE_MATCH_3})
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "${CMAKE_MATCH_2}")
  math(EXPR d "${CMAKE_MATCH_3}")
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  math(EXPR mi "${m} - 1")
  list(GET month_offsets ${mi} offset)
  list(GET months ${mi} month)
  set(wy ${y})
  if(m LESS 3)
    math(EXPR wy "${y} - 1")
  endif()
  math(EXPR wi "(${wy} + ${wy} / 4 - ${wy} / 100 + ${wy} / 400 + ${offset} + ${d}) % 7")
  list(GET weekdays ${wi} weekday)
  set(${out} "${weekday}, ${day} ${month} ${y} 00:00:00 +0000" PARENT_SCOPE)
endfunction()
kelbrook_rfc2822_date(${KELBROOK_RELEASE_DATE} KELBROOK_RELEASE_DATE_RFC2822)

# ---- Files made for the package ------------------------------------------------------------------

configure_file(${linux_sources}/kelbrook-rental.in ${package_files}/kelbrook-rental @ONLY)
configure_file(${linux_sources}/${KELBROOK_PACKAGE_ID}.metainfo.xml.in
  ${package_files}/${KELBROOK_PACKAGE_ID}.metainfo.xml @ONLY)
configure_file(${linux_sources}/changelog.in ${package_files}/changelog @ONLY)

# The data folder's icon font: a relative link to the font package's file.
file(RELATIVE_PATH font_link_target
  ${KELBROOK_PACKAGE_PREFIX}/${KELBROOK_PACKAGE_LIBDIR}/data/corvane_assets ${KELBROOK_ICON_FONT_FILE})
file(MAKE_DIRECTORY ${package_files}/corvane_assets)
file(CREATE_LINK ${font_link_target} ${package_files}/corvane_assets/MaterialIcons-Regular.ttf SYMBOLIC)

# Manual page and changelog, compressed as Debian wants them (gzip -9n: no name, no time stamp).
find_program(KELBROOK_GZIP gzip REQUIRED)
set(compressed)
foreach(pair "${linux_sources}/kelbrook-rental.1|kelbrook-rental.1.gz" "${package_files}/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 plain)
  list(GET pair 1 name)
  add_custom_command(OUTPUT ${package_files}/${name}
    COMMAND ${KELBROOK_GZIP} -9n -c ${plain} > ${package_files}/${name}
    DEPENDS ${plain}
    COMMENT "Compressing ${name}")
  list(APPEND compressed ${package_files}/${name})
endforeach()

# The hicolor icons, drawn by the Windows icon's generator.
add_executable(kelbrook_icon_generator ${PROJECT_SOURCE_DIR}/host/windows/tools/generate_icon.cpp)
target_compile_options(kelbrook_icon_generator PRIVATE ${KELBROOK_WARNINGS})
set_target_properties(kelbrook_icon_generator PROPERTIES AUTOMOC OFF)
set(icons)
foreach(size IN LISTS KELBROOK_PACKAGE_ICON_SIZES)
  set(icon ${package_files}/icons/${size}x${size}/${KELBROOK_PACKAGE_ID}.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${package_files}/icons/${size}x${size}
    COMMAND kelbrook_icon_generator --png ${size} ${icon}
    DEPENDS kelbrook_icon_generator
    COMMENT "Drawing the ${size}x${size} icon")
  list(APPEND icons ${icon})
endforeach()

add_custom_target(kelbrook_package_extras ALL DEPENDS ${compressed} ${icons})
# Everything the package holds; ./dev.sh package builds this target alone.
add_custom_target(kelbrook_package_contents)
add_dependencies(kelbrook_package_contents
  kelbrook_package_extras kelbrook_rental kelbrook_engine kelbrook_sqlite_plugin app)

# ---- Install rules -------------------------------------------------------------------------------

set(libdir ${KELBROOK_PACKAGE_LIBDIR})
set(binaries kelbrook_rental kelbrook_engine kelbrook_sqlite_plugin app)
# Installed binaries find each other through $ORIGIN: the program and the plug-in find the engine
# beside them, data/app.so finds it one folder up (engine/CMakeLists.txt).
set_target_properties(kelbrook_rental kelbrook_sqlite_plugin PROPERTIES INSTALL_RPATH "$ORIGIN")
# Symbols are bound at start so that the whole global offset table can be read-only.
foreach(binary IN LISTS binaries)
  target_link_options(${binary} PRIVATE LINKER:-z,relro,-z,now)
endforeach()
install(TARGETS kelbrook_rental RUNTIME DESTINATION ${libdir})
install(TARGETS kelbrook_engine kelbrook_sqlite_plugin LIBRARY DESTINATION ${libdir})
install(TARGETS app LIBRARY DESTINATION ${libdir}/data)
# A stripped install (cpack) also drops the sections that no stripped binary needs, as dh_strip does.
set(installed_binaries)
foreach(binary IN LISTS binaries)
  set(folder ${libdir})
  if(binary STREQUAL "app")
    set(folder ${libdir}/data)
  endif()
  list(APPEND installed_binaries "${folder}/$<TARGET_FILE_NAME:${binary}>")
endforeach()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(binary ${installed_binaries})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")
install(FILES ${package_files}/corvane_assets/MaterialIcons-Regular.ttf
  DESTINATION ${libdir}/data/corvane_assets)

install(PROGRAMS ${package_files}/kelbrook-rental DESTINATION bin)
install(FILES ${linux_sources}/${KELBROOK_PACKAGE_ID}.desktop DESTINATION share/applications)
install(FILES ${package_files}/${KELBROOK_PACKAGE_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(size IN LISTS KELBROOK_PACKAGE_ICON_SIZES)
  install(FILES ${package_files}/icons/${size}x${size}/${KELBROOK_PACKAGE_ID}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${package_files}/kelbrook-rental.1.gz DESTINATION share/man/man1)
install(FILES ${linux_sources}/copyright ${package_files}/changelog.gz
  DESTINATION share/doc/${KELBROOK_PACKAGE_NAME})

# cpack installs without building everything first: the package's targets are built beforehand
# (./dev.sh package), and a package test inside a test run must not start a build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# ---- CPack ---------------------------------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KELBROOK_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${KELBROOK_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR in.kelbrook)
set(CPACK_PACKAGE_CONTACT ${KELBROOK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${KELBROOK_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "counter program for equipment-rental shops")
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Counter staff of an equipment-rental shop sign in against their shop's web
service, hand machines out and take them back, take bookings and payments and
look customers and equipment up. When the service is out of reach the program
keeps working from saved lists and sends its drafts later.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Library dependencies come from the binaries; the icon font and Qt's platform plug-ins are
# loaded at run time and named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${KELBROOK_ICON_FONT_PACKAGE}, qt6-qpa-plugins")
# Customers' and staff names often come in Devanagari; without a font that has it they show as
# boxes, and every first text in it has the font system search each installed font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-lohit-deva | fonts-noto-core")
# CPack's own maintainer scripts (ldconfig for any library below /usr/lib) are taken out again.
set(CPACK_POST_BUILD_SCRIPTS ${linux_sources}/without_maintainer_scripts.cmake)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
