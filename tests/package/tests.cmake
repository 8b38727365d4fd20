# The Debian package (check_package.sh): made by cpack from this build tree, checked, unpacked and
# started against the sandbox service under Xvfb with the smoke test's driver
# (tests/host/launcher), hence the same port lock.
if(TARGET kelbrook_package_contents AND TARGET kelbrook_launcher AND TARGET kelbrook_sandbox)
  add_test(NAME package_deb
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_package.sh ${CMAKE_BINARY_DIR} ${KELBROOK_VERSION_TEXT}
            ${KELBROOK_RUNTIME_DIR} $<TARGET_FILE:kelbrook_rental_smoke>
            $<$<BOOL:${KELBROOK_SANITIZE}>:sanitized>)
  set_tests_properties(package_deb PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 300 RESOURCE_LOCK sandbox_port_8000)
endif()
