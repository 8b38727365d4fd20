# The engine's tests run it against a stand-in application library in <build>/tests/engine_data/.
add_library(engine_fake_app MODULE ${CMAKE_CURRENT_LIST_DIR}/fake_app.cpp)
target_link_libraries(engine_fake_app PRIVATE kelbrook_engine)
target_compile_options(engine_fake_app PRIVATE ${KELBROOK_WARNINGS})
set_target_properties(engine_fake_app PROPERTIES PREFIX "" OUTPUT_NAME fake_app SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/engine_data)
if(TARGET test_engine_engine_test)
  target_link_libraries(test_engine_engine_test PRIVATE kelbrook_engine)
  add_dependencies(test_engine_engine_test engine_fake_app)
endif()
