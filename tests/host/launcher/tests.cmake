# The Linux program's smoke test: the real start-up (runLauncher) with a sign-in driver, against the
# sandbox service on 127.0.0.1:8000 under Xvfb.
if(TARGET kelbrook_launcher AND TARGET kelbrook_sandbox)
  add_executable(kelbrook_rental_smoke
    ${CMAKE_CURRENT_LIST_DIR}/smoke_main.cpp ${CMAKE_CURRENT_LIST_DIR}/x_input.cpp)
  target_link_libraries(kelbrook_rental_smoke PRIVATE kelbrook_launcher Qt6::Widgets Qt6::Test
    nlohmann_json::nlohmann_json ${CMAKE_DL_LIBS})
  target_compile_options(kelbrook_rental_smoke PRIVATE ${KELBROOK_WARNINGS})
  target_compile_definitions(kelbrook_rental_smoke PRIVATE
    KELBROOK_RUNTIME_DATA="${KELBROOK_DATA_DIR}"
    KELBROOK_DEMO_SEED="${PROJECT_SOURCE_DIR}/sandbox/seed/demo.json")
  add_dependencies(kelbrook_rental_smoke kelbrook_rental kelbrook_sandbox app)
  add_test(NAME host_launcher_smoke
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/smoke.sh ${KELBROOK_RUNTIME_DIR} $<TARGET_FILE:kelbrook_rental_smoke>)
  set_tests_properties(host_launcher_smoke PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 120 RESOURCE_LOCK sandbox_port_8000)
endif()

if(TARGET test_host_launcher_launcher_test)
  target_link_libraries(test_host_launcher_launcher_test PRIVATE kelbrook_launcher)
  target_compile_definitions(test_host_launcher_launcher_test PRIVATE
    KELBROOK_FAKE_APP="$<TARGET_FILE:engine_fake_app>")
  add_dependencies(test_host_launcher_launcher_test engine_fake_app)
endif()
