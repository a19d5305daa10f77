# Modules the loader tests build bind to this binary's symbols, and the overlay module maker
# runs from the toolchain beside it, in a folder of its own (the BIOS tests place theirs
# beside the other test binaries).
set_target_properties(${CORVANE_TEST_TARGET} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/overlay")
corvane_overlay_toolchain(${CORVANE_TEST_TARGET})
