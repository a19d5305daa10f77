# The translator's site-list tests run recomp itself.
add_dependencies(${CORVANE_TEST_TARGET} recomp)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_RECOMP="$<TARGET_FILE:recomp>")
