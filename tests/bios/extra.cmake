# The runner and its ROM are what these tests start; the module test builds and loads a
# BIOS module with the real builder beside the test binary.
add_dependencies(${CORVANE_TEST_TARGET} psx-run)
corvane_overlay_toolchain(${CORVANE_TEST_TARGET})
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_BIOS_ROM="${CORVANE_BIOS_ROM}")

# psx-run --screenshot / --vram: the pictures of a drawing program, 15-bit and 24-bit display.
foreach(depth 0 1)
  set(prog gpu_picture)
  if(depth)
    set(prog gpu_picture24)
  endif()
  add_test(NAME psx_run_pictures_${prog}
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/psx_run_picture.py" "$<TARGET_FILE:psx-run>"
            "${CORVANE_GUEST_DIR}/${prog}.exe" "${CMAKE_SOURCE_DIR}/tests/sw_render/png_check.py"
            "${CMAKE_BINARY_DIR}/psx_run_pictures/${prog}" ${depth})
endforeach()
