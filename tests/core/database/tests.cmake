# The crash test starts a helper program that saves drafts until it is killed.
add_executable(draft_crash_child ${CMAKE_CURRENT_LIST_DIR}/draft_crash_child.cpp)
target_link_libraries(draft_crash_child PRIVATE kelbrook_database)
target_compile_options(draft_crash_child PRIVATE ${KELBROOK_WARNINGS})
if(TARGET test_core_database_draft_crash_test)
  add_dependencies(test_core_database_draft_crash_test draft_crash_child)
  target_compile_definitions(test_core_database_draft_crash_test PRIVATE
    KELBROOK_DRAFT_CRASH_CHILD="$<TARGET_FILE:draft_crash_child>")
endif()
