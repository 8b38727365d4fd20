# Run by cpack once it has written the package (CPACK_POST_BUILD_SCRIPTS). CPack's DEB generator
# adds postinst and postrm scripts that run ldconfig whenever a library lies in a folder directly
# below /usr/lib, also in a private one like /usr/lib/kelbrook-rental that ldconfig never reads.
# The package needs no maintainer scripts (the desktop and icon caches follow dpkg triggers), so
# each package is unpacked and built again by dpkg-deb without them.
find_program(KELBROOK_DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${KELBROOK_DPKG_DEB} --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  execute_process(COMMAND ${KELBROOK_DPKG_DEB} --root-owner-group -Zxz --build ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
