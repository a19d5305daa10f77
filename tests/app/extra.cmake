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

# The demo disc end to end: booted by psx-run (interpreted) and by psx-run-demo, a psx-run with
# the demo's ELF translated as the game's translation, under a pad script; pictures, sound,
# card and output checked (demo_check.py), then booted again with the card it saved. Not in
# sanitizer builds, which run only the unit tests (the translation is long to compile).
if(NOT CORVANE_SANITIZE)
  corvane_add_psx_run(psx-run-demo)
  corvane_game_translation(psx-run-demo "${CORVANE_GUEST_DIR}/demo.elf")
  add_dependencies(psx-run-demo demo_disc)
  add_dependencies(${CORVANE_TEST_TARGET} psx-run-demo demo_disc)
  add_test(NAME demo_disc_end_to_end
    COMMAND ${CORVANE_NUMPY_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/demo_check.py" $<TARGET_FILE:psx-run>
            $<TARGET_FILE:psx-run-demo> "${CORVANE_DEMO_DISC}" "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/demo_check")
endif()

# Translated code on the real paths (native_check.py): the workload program translated into
# psx-run-workload, interpreted by psx-run and built for the host; a program it was not made
# from on that runner; the self-modifying program translated into psx-run-selfmod; the demo
# on psx-run-demo and on corvane as the README builds it (the demo's translation linked in).
if(NOT CORVANE_SANITIZE)
  foreach(prog workload selfmod)
    corvane_add_psx_run(psx-run-${prog})
    corvane_game_translation(psx-run-${prog} "${CORVANE_GUEST_DIR}/${prog}.elf")
    add_dependencies(psx-run-${prog} guest_programs)
    add_dependencies(${CORVANE_TEST_TARGET} psx-run-${prog})
  endforeach()
  add_dependencies(${CORVANE_TEST_TARGET} corvane guest_native_workload guest_native_hello)
  add_test(NAME native_paths_end_to_end
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/native_check.py" "${CMAKE_BINARY_DIR}"
            "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/native_check")
endif()

# corvane on the demo disc with the game.toml the build writes beside it, in a window: save
# states, the menu's toasts and rewind as a player meets them.
add_dependencies(${CORVANE_TEST_TARGET} corvane demo_disc)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_DEMO_DISC="${CORVANE_DEMO_DISC}"
  CORVANE_DEMO_GAME_TOML="${CORVANE_DEMO_GAME_TOML}")
