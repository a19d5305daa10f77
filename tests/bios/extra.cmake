# The runner and its ROM are what these tests start.
add_dependencies(${CORVANE_TEST_TARGET} psx-run)
