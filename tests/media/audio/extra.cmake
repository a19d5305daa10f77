# The resampler's output is judged by a numpy fit of an ideal sine (CORVANE_NUMPY_PYTHON of
# tests/CMakeLists.txt); the input sine is made by sox.
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  NUMPY_PYTHON="${CORVANE_NUMPY_PYTHON}" RAB_SINE_FIT="${dir}/sine_fit.py")

# The buffer shared with SDL's audio thread, pushed and pulled through the layer's lock by
# several threads, with audio tap 2 counted on the audio thread, under ThreadSanitizer (its
# own build of the three files and the zero pages the trace's ring is mapped from; not beside
# ASan).
if(NOT CORVANE_SANITIZE AND NOT CORVANE_LIBFUZZER)
  add_executable(rab_tsan_stress "${dir}/tsan/rab_tsan_stress.cpp"
    "${CMAKE_SOURCE_DIR}/runtime/media/audio/rab.cpp" "${CMAKE_SOURCE_DIR}/platform/sdl/plat_sdl_audio.cpp"
    "${CMAKE_SOURCE_DIR}/runtime/media/spu/audio_trace.cpp" "${CMAKE_SOURCE_DIR}/platform/plat_zero.cpp")
  target_include_directories(rab_tsan_stress PRIVATE "${CMAKE_SOURCE_DIR}")
  target_compile_options(rab_tsan_stress PRIVATE -fsanitize=thread -g -O1)
  target_link_options(rab_tsan_stress PRIVATE -fsanitize=thread)
  target_link_libraries(rab_tsan_stress PRIVATE PkgConfig::SDL2)
  add_dependencies(${CORVANE_TEST_TARGET} rab_tsan_stress)
  add_test(NAME rab_tsan_stress COMMAND rab_tsan_stress)
  set_tests_properties(rab_tsan_stress PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66")
endif()

# psx-run --sound through SDL's disk driver: the tone, its level and continuity in both modes
# and with the host frame of --window pumping it.
add_dependencies(${CORVANE_TEST_TARGET} psx-run)
add_test(NAME sound_disk_driver
  COMMAND "${CORVANE_NUMPY_PYTHON}" "${dir}/sound_disk_check.py" "$<TARGET_FILE:psx-run>"
          "${CORVANE_GUEST_DIR}/spu_play.exe" "${CMAKE_BINARY_DIR}/sound_disk")
