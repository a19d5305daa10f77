# psx-run is what these tests start (its ROM is placed beside it).
add_dependencies(${CORVANE_TEST_TARGET} psx-run)

# psx-run --screenshot / --vram: the pictures of a drawing program, 15-bit and 24-bit display.
foreach(depth 0 1)
  set(prog gpu_picture)
  if(depth)
    set(prog gpu_picture24)
  endif()
  add_test(NAME psx_run_pictures_${prog}
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/psx_run_picture.py" "$<TARGET_FILE:psx-run>"
            "${CORVANE_GUEST_DIR}/${prog}.exe" "${CMAKE_SOURCE_DIR}/tests/gpu/sw/png_check.py"
            "${CMAKE_BINARY_DIR}/psx_run_pictures/${prog}" ${depth})
endforeach()
