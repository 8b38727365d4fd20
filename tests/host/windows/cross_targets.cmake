# Test targets of the Windows host's cross build (included by host/windows/CMakeLists.txt when
# KELBROOK_HOST_TESTS is on): the engine test double as kelbrook_engine.dll, stand-ins for
# dwmapi.dll and sqlite3.dll, and the checks program that runs under Wine.
set(kelbrook_host_tests_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(kelbrook_engine SHARED ${kelbrook_host_tests_dir}/fake_engine.cpp)
target_include_directories(kelbrook_engine PUBLIC ${KELBROOK_SOURCE_ROOT}/engine/include)
target_include_directories(kelbrook_engine PRIVATE ${KELBROOK_SOURCE_ROOT}/plugins/sqlite/include)
target_compile_definitions(kelbrook_engine PRIVATE KELBROOK_ENGINE_IMPLEMENTATION UNICODE _UNICODE
  NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
target_compile_options(kelbrook_engine PRIVATE ${KELBROOK_WARNINGS})
target_link_libraries(kelbrook_engine PRIVATE shcore user32 gdi32)
set_target_properties(kelbrook_engine PROPERTIES PREFIX "")

add_library(kelbrook_fake_dwmapi SHARED ${kelbrook_host_tests_dir}/fake_dwmapi.cpp)
target_compile_definitions(kelbrook_fake_dwmapi PRIVATE UNICODE _UNICODE)
target_compile_options(kelbrook_fake_dwmapi PRIVATE ${KELBROOK_WARNINGS})
target_link_libraries(kelbrook_fake_dwmapi PRIVATE user32)
set_target_properties(kelbrook_fake_dwmapi PROPERTIES PREFIX "" OUTPUT_NAME dwmapi)

add_library(kelbrook_fake_sqlite3 SHARED ${kelbrook_host_tests_dir}/fake_sqlite3.c)
set_target_properties(kelbrook_fake_sqlite3 PROPERTIES PREFIX "" OUTPUT_NAME sqlite3)

add_executable(kelbrook_host_checks ${kelbrook_host_tests_dir}/host_checks.cpp)
target_compile_options(kelbrook_host_checks PRIVATE ${KELBROOK_WARNINGS})
target_link_libraries(kelbrook_host_checks PRIVATE kelbrook_host_core version)
add_dependencies(kelbrook_host_checks kelbrook_rental kelbrook_fake_dwmapi kelbrook_fake_sqlite3)
