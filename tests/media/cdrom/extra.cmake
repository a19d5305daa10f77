# The CD-ROM tests read the shared test discs that tests/media/disc's extra.cmake makes.
add_dependencies(${CORVANE_TEST_TARGET} test_discs)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_TEST_DISC_DIR="${CMAKE_BINARY_DIR}/test_discs")
