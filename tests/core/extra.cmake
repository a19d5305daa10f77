# The boot probe that the BIOS-file tests run as a subprocess.
add_executable(corvane_boot_probe "${dir}/probe/boot_probe.cpp")
target_link_libraries(corvane_boot_probe PRIVATE corvane_all)
add_dependencies(${CORVANE_TEST_TARGET} corvane_boot_probe)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  CORVANE_BOOT_PROBE="$<TARGET_FILE:corvane_boot_probe>")
