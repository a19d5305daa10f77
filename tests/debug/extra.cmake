# The Python json reader the tests parse the server's sections and files with, and the Python
# with Pillow that reads their images and CSV files back.
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  CORVANE_JSON_ROUNDTRIP="${CMAKE_SOURCE_DIR}/tests/host/diag/json_roundtrip.py"
  CORVANE_IMAGE_PY="${CORVANE_IMAGE_PYTHON}")
# The phase sampler under ThreadSanitizer, with a writer thread standing in for the emulation
# thread (the runtime itself is not built with it).
if(NOT CORVANE_SANITIZE AND NOT CORVANE_LIBFUZZER)
add_executable(debug_phase_tsan "${dir}/tsan/phase_tsan_stress.cpp" "${CMAKE_SOURCE_DIR}/debug/debug_phase.cpp")
target_include_directories(debug_phase_tsan PRIVATE "${CMAKE_SOURCE_DIR}")
target_compile_options(debug_phase_tsan PRIVATE -fsanitize=thread -g -O1)
target_link_options(debug_phase_tsan PRIVATE -fsanitize=thread)
add_dependencies(${CORVANE_TEST_TARGET} debug_phase_tsan)
add_test(NAME debug_phase_tsan COMMAND debug_phase_tsan)
set_tests_properties(debug_phase_tsan PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66")
endif()
# Clients of ours against psx-run --debug-port (the layer commands in a window and on Vulkan
# among them), and the phase sampler's shares on psx-run-phase
# (the workload's translation linked in, the sampler's totals printed at exit); not in
# sanitizer builds: the guest runs are long there.
if(NOT CORVANE_SANITIZE)
  corvane_add_psx_run(psx-run-phase)
  target_sources(psx-run-phase PRIVATE "${dir}/phase_report/phase_report.cpp")
  # The report takes the sampler's totals at the program's entry and when the scheduler returns.
  target_link_options(psx-run-phase PRIVATE
    -Wl,--wrap=_Z25psx_exec_handover_reachedv -Wl,--wrap=_Z17psx_scheduler_runP8CPUState)
  corvane_game_translation(psx-run-phase "${CORVANE_GUEST_DIR}/workload.elf")
  add_dependencies(psx-run-phase guest_programs)
  add_dependencies(${CORVANE_TEST_TARGET} psx-run-phase)
  add_test(NAME debug_phase_shares
    COMMAND ${Python3_EXECUTABLE} "${dir}/phase_check.py" $<TARGET_FILE:psx-run-phase> "${CORVANE_GUEST_DIR}")
  add_test(NAME debug_client_end_to_end
    COMMAND ${CORVANE_IMAGE_PYTHON} "${dir}/debug_client_check.py" $<TARGET_FILE:psx-run>
            "${CORVANE_GUEST_DIR}/debug_loop.exe" "${CMAKE_BINARY_DIR}/debug_client_check")
  add_test(NAME debug_layers_end_to_end
    COMMAND ${CORVANE_IMAGE_PYTHON} "${dir}/debug_layers_check.py" $<TARGET_FILE:psx-run>
            "${CORVANE_GUEST_DIR}/debug_loop.exe" "${CMAKE_BINARY_DIR}/debug_layers_check")
  # Alone: inside full parallel runs its own X server has twice become unreachable mid-run; the
  # check skips (77) when that happens, saying so, rather than blaming psx-run.
  set_tests_properties(debug_layers_end_to_end PROPERTIES RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
  # Input overrides and routes reaching a guest that reads its pad through SIO in a window.
  add_test(NAME debug_control_end_to_end
    COMMAND /usr/bin/python3 "${dir}/debug_control_check.py" $<TARGET_FILE:psx-run>
            "${CORVANE_GUEST_DIR}/debug_pads.exe" "${CMAKE_BINARY_DIR}/debug_control_check")
  set_tests_properties(debug_control_end_to_end PROPERTIES SKIP_RETURN_CODE 77)
  # A slot saved and loaded through the debug server against the slot file and RAM.
  add_test(NAME debug_savestate_end_to_end
    COMMAND /usr/bin/python3 "${dir}/debug_savestate_check.py" $<TARGET_FILE:psx-run>
            "${CORVANE_GUEST_DIR}/debug_machine.exe" "${CMAKE_BINARY_DIR}/debug_savestate_check")
  add_test(NAME debug_machine_end_to_end
    COMMAND /usr/bin/python3 "${dir}/debug_machine_check.py" $<TARGET_FILE:psx-run>
            "${CORVANE_GUEST_DIR}/debug_machine.exe" "${CORVANE_GUEST_DIR}/debug_machine.elf"
            "${CMAKE_BINARY_DIR}/debug_machine_check")
  add_test(NAME debug_video_end_to_end
    COMMAND ${CORVANE_IMAGE_PYTHON} "${dir}/debug_video_check.py" $<TARGET_FILE:psx-run>
            "${CORVANE_GUEST_DIR}/debug_video.exe" "${CORVANE_GUEST_DIR}/debug_video.elf"
            "${CMAKE_BINARY_DIR}/debug_video_check")
  # The guest-OS program translated, so that its calls through pointers and into the code it
  # writes reach the dispatcher.
  corvane_add_psx_run(psx-run-guest-os)
  corvane_game_translation(psx-run-guest-os "${CORVANE_GUEST_DIR}/debug_guest_os.elf")
  add_dependencies(psx-run-guest-os guest_programs)
  add_dependencies(${CORVANE_TEST_TARGET} psx-run-guest-os)
  # The rings psx-run fills frame by frame: the guest cycle profile under the cycle limit, the
  # presented-image ring against the display picture, the Vulkan frame timings (Xvfb, lavapipe).
  add_test(NAME debug_rings_end_to_end
    COMMAND ${CORVANE_IMAGE_PYTHON} "${dir}/debug_rings_check.py" $<TARGET_FILE:psx-run>
            "${CORVANE_GUEST_DIR}/debug_video.exe" "${CORVANE_GUEST_DIR}/debug_video.elf"
            "${CMAKE_BINARY_DIR}/debug_rings_check")
  # BIOS high-level emulation on the project BIOS: the event calls under psx-run with and
  # without it, and corvane's boot skip from a disc (xorriso).
  add_dependencies(${CORVANE_TEST_TARGET} corvane)
  add_test(NAME debug_bios_hle_end_to_end
    COMMAND ${Python3_EXECUTABLE} "${dir}/debug_bios_hle_check.py" $<TARGET_FILE:psx-run> $<TARGET_FILE:corvane>
            "${CORVANE_BIOS_ROM}" "${CMAKE_BINARY_DIR}/generated/bios/bios.elf" "${CORVANE_GUEST_DIR}/bios_events.exe"
            "${CORVANE_GUEST_DIR}/bios_events.elf" $<TARGET_FILE:guest_native_bios_events>
            "${CMAKE_BINARY_DIR}/debug_bios_hle_check")
  add_test(NAME debug_guest_os_end_to_end
    COMMAND ${CORVANE_IMAGE_PYTHON} "${dir}/debug_guest_os_check.py" $<TARGET_FILE:psx-run-guest-os>
            "${CORVANE_GUEST_DIR}/debug_guest_os.exe" "${CORVANE_GUEST_DIR}/debug_guest_os.elf"
            "${CMAKE_BINARY_DIR}/debug_guest_os_check")
endif()
# The device families' tests read the shared test discs (tests/media/disc's extra.cmake).
add_dependencies(${CORVANE_TEST_TARGET} test_discs)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  CORVANE_TEST_DISC_DIR="${CMAKE_BINARY_DIR}/test_discs" CDROM_DISC_DIR="${CMAKE_BINARY_DIR}/cdrom_discs")
# A client of ours swapping the discs of a multi-disc set under a guest that reads its disc,
# then reading the decoder and GTE state of the demo disc.
if(NOT CORVANE_SANITIZE)
  add_dependencies(${CORVANE_TEST_TARGET} cdrom_discs demo_disc psx-run)
  add_test(NAME debug_disc_swap_end_to_end
    COMMAND /usr/bin/python3 "${dir}/debug_disc_check.py" $<TARGET_FILE:psx-run>
            "${CORVANE_GUEST_DIR}/debug_disc_loop.exe" "${CMAKE_BINARY_DIR}/test_discs/Test Disc.cue"
            "${CMAKE_BINARY_DIR}/test_discs/disc.iso" "${CMAKE_BINARY_DIR}/cdrom_discs/data.chd"
            "${CMAKE_BINARY_DIR}/cdrom_discs/data.iso" "${CORVANE_DEMO_DISC}")
endif()
