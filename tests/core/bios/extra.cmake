# The boot probe that the BIOS-file tests run as a subprocess; the module test builds and
# loads a BIOS module from the ROM built, with the real builder beside the test binary.
add_executable(corvane_boot_probe "${dir}/probe/boot_probe.cpp")
target_link_libraries(corvane_boot_probe PRIVATE corvane_all)
add_dependencies(${CORVANE_TEST_TARGET} corvane_boot_probe)
corvane_overlay_toolchain(${CORVANE_TEST_TARGET})
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  CORVANE_BOOT_PROBE="$<TARGET_FILE:corvane_boot_probe>"
  CORVANE_BIOS_ROM="${CORVANE_BIOS_ROM}")
