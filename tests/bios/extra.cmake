# The runner and its ROM are what these tests start; the module test builds and loads a
# BIOS module with the real builder beside the test binary.
add_dependencies(${CORVANE_TEST_TARGET} psx-run)
corvane_overlay_toolchain(${CORVANE_TEST_TARGET})
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_BIOS_ROM="${CORVANE_BIOS_ROM}")
