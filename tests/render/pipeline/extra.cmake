# The Python reference of frame generation's geometry (numpy) checks the C++ on synthetic
# frames through a driver that runs one job file at a time (with the interpreter that has
# numpy, CORVANE_NUMPY_PYTHON of tests/CMakeLists.txt).
add_executable(fg_driver "${CMAKE_CURRENT_LIST_DIR}/driver/fg_driver.cpp")
target_link_libraries(fg_driver PRIVATE corvane_all)
add_dependencies(unit_tests fg_driver)
foreach(group fit failures marks placement memory)
  add_test(NAME fg_python_reference_${group}
    COMMAND ${CORVANE_NUMPY_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/fg_check.py" $<TARGET_FILE:fg_driver> ${group})
  set_tests_properties(fg_python_reference_${group} PROPERTIES LABELS unit)
endforeach()

# The ring and present-thread tests check payloads with zlib's CRC-32; the same file runs alone
# under ThreadSanitizer with the two thread modules (outside the sanitizer builds).
find_package(ZLIB REQUIRED)
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE ZLIB::ZLIB)
if(NOT CORVANE_SANITIZE AND NOT CORVANE_LIBFUZZER AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_executable(tests_render_thread_tsan "${dir}/test_render_thread_ring.cpp"
    "${CMAKE_SOURCE_DIR}/render/pipeline/render_thread.cpp"
    "${CMAKE_SOURCE_DIR}/render/pipeline/present_thread.cpp"
    "${CMAKE_SOURCE_DIR}/platform/plat_clock.cpp")
  target_include_directories(tests_render_thread_tsan PRIVATE "${CMAKE_SOURCE_DIR}")
  target_compile_options(tests_render_thread_tsan PRIVATE -fsanitize=thread -O1 -g)
  target_link_options(tests_render_thread_tsan PRIVATE -fsanitize=thread)
  target_link_libraries(tests_render_thread_tsan PRIVATE GTest::gtest_main ZLIB::ZLIB Threads::Threads)
  add_dependencies(${CORVANE_TEST_TARGET} tests_render_thread_tsan)
  add_test(NAME render_thread_ring_tsan COMMAND tests_render_thread_tsan)
  set_tests_properties(render_thread_ring_tsan PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66")
endif()

# The headset pose maths against vr_model.py's numpy.
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_NUMPY_PYTHON="${CORVANE_NUMPY_PYTHON}")
