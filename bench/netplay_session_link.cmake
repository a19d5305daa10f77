# bench_netplay_session_link (target bench_${name}) runs the shaped-link match harness on corvane
# and the demo disc with the Python the tests use.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
target_compile_definitions(bench_${name} PRIVATE CORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}"
  CORVANE_PYTHON="${Python3_EXECUTABLE}" CORVANE_PROGRAM="$<TARGET_FILE:corvane>" CORVANE_DEMO_DISC="${CORVANE_DEMO_DISC}")
add_dependencies(bench_${name} corvane demo_disc)
