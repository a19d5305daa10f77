# The start-up log's child program (tests/game/features/diag/child), run by the tests with its
# standard error on a pipe, closed and on /dev/null.
add_executable(startup_log_child "${dir}/child/startup_log_child.cpp")
target_link_libraries(startup_log_child PRIVATE corvane_all)
add_dependencies(${CORVANE_TEST_TARGET} startup_log_child)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE STARTUP_LOG_CHILD="$<TARGET_FILE:startup_log_child>")
