# The Windows host's checks: cross-built with MinGW-w64 and run under Wine in Xvfb by a script.
# The cross build is a project of its own (host/windows) placed inside this build folder; the
# test is skipped, with the reason, where MinGW-w64, Wine or Xvfb are missing or Wine cannot start.
add_test(NAME host_windows_wine
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_wine_tests.sh ${PROJECT_SOURCE_DIR}
          ${CMAKE_BINARY_DIR}/host_windows)
set_tests_properties(host_windows_wine PROPERTIES
  SKIP_RETURN_CODE 77
  TIMEOUT 900
  PROCESSORS 2
  LABELS "wine")
