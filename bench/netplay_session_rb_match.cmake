# bench_netplay_session_rb_match (target bench_${name}) runs the match harness on corvane, the
# built BIOS and the three-minute match program with the Python the tests use.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
target_compile_definitions(bench_${name} PRIVATE CORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}"
  CORVANE_PYTHON="${Python3_EXECUTABLE}" CORVANE_PROGRAM="$<TARGET_FILE:corvane>" CORVANE_BIOS="${CORVANE_BIOS_ROM}")
add_dependencies(bench_${name} corvane guest_programs)
