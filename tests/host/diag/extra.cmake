# The child program the crash, exit and freeze tests start, and the launch-timing ring
# alone under ThreadSanitizer (its own small test program, outside the sanitizer builds).
add_executable(corvane_diag_child "${dir}/child/diag_child.cpp")
target_link_libraries(corvane_diag_child PRIVATE corvane_all)
add_dependencies(${CORVANE_TEST_TARGET} corvane_diag_child)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  CORVANE_DIAG_CHILD="$<TARGET_FILE:corvane_diag_child>"
  CORVANE_DIAG_TEST_DIR="${dir}")

if(NOT CORVANE_SANITIZE AND NOT CORVANE_LIBFUZZER AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_executable(tests_host_diag_tsan "${dir}/tsan/launch_timing_threads.cpp"
    "${CMAKE_SOURCE_DIR}/host/diag/host_launch_timing.cpp")
  target_include_directories(tests_host_diag_tsan PRIVATE "${CMAKE_SOURCE_DIR}")
  target_compile_options(tests_host_diag_tsan PRIVATE -fsanitize=thread -O1 -g)
  target_link_options(tests_host_diag_tsan PRIVATE -fsanitize=thread)
  target_link_libraries(tests_host_diag_tsan PRIVATE Threads::Threads)
  add_test(NAME host_diag_launch_timing_tsan COMMAND tests_host_diag_tsan)
  set_tests_properties(host_diag_launch_timing_tsan PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66")
endif()
