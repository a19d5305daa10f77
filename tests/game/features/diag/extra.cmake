# The start-up log's child program (tests/game/features/diag/child), run by the tests with its
# standard error on a pipe, closed and on /dev/null.
add_executable(startup_log_child "${dir}/child/startup_log_child.cpp")
target_link_libraries(startup_log_child PRIVATE corvane_all)
add_dependencies(${CORVANE_TEST_TARGET} startup_log_child)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE STARTUP_LOG_CHILD="$<TARGET_FILE:startup_log_child>")
# The background writer under ThreadSanitizer (the runtime itself is not built with it).
if(NOT CORVANE_SANITIZE AND NOT CORVANE_LIBFUZZER)
  add_executable(writer_tsan_stress "${dir}/tsan/writer_tsan_stress.cpp"
    "${CMAKE_SOURCE_DIR}/game/features/diag/velk_diag_writer.cpp")
  target_include_directories(writer_tsan_stress PRIVATE "${CMAKE_SOURCE_DIR}")
  target_compile_options(writer_tsan_stress PRIVATE -fsanitize=thread -g -O1)
  target_link_options(writer_tsan_stress PRIVATE -fsanitize=thread)
  add_dependencies(${CORVANE_TEST_TARGET} writer_tsan_stress)
  add_test(NAME writer_tsan_stress COMMAND writer_tsan_stress "${CMAKE_BINARY_DIR}/writer_tsan")
  set_tests_properties(writer_tsan_stress PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66")
endif()
# The diagnostics plugin's tests run the co-op fixture's stand-in game with the co-op plugins.
corvane_link_game_coop(${CORVANE_TEST_TARGET})
# The wall clock held still by a test, so two segments begin in one microsecond.
target_link_options(${CORVANE_TEST_TARGET} PRIVATE -Wl,--wrap=_Z12plat_wall_usv)
