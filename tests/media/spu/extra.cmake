# The SPU against its Python model: the model's frames for the table of cases are made at
# build time (never by our C++) and the driver test plays the same schedules into the SPU;
# psx-run plays the guest program of the cases and its WAV must hold the same frames. The
# committed interpolation table and the guest program's schedule must be what their
# scripts make.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(spu_fixture_dir "${CMAKE_BINARY_DIR}/spu_model")
add_custom_command(
  OUTPUT "${spu_fixture_dir}/cases.txt"
  COMMAND ${Python3_EXECUTABLE} "${dir}/spu_fixtures.py" "${spu_fixture_dir}"
  DEPENDS "${dir}/spu_fixtures.py" "${dir}/spu_cases.py" "${dir}/spu_model.py"
          "${CMAKE_SOURCE_DIR}/runtime/media/spu/spu_gauss_table.cpp"
  COMMENT "SPU model fixtures")
add_custom_target(spu_model_fixtures DEPENDS "${spu_fixture_dir}/cases.txt")
add_dependencies(${CORVANE_TEST_TARGET} spu_model_fixtures psx-run)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE SPU_FIXTURE_DIR="${spu_fixture_dir}")

add_test(NAME spu_guest_cases_wav
  COMMAND ${Python3_EXECUTABLE} "${dir}/spu_wav_check.py" "$<TARGET_FILE:psx-run>"
          "${CORVANE_GUEST_DIR}/spu_voices.exe" "${spu_fixture_dir}" "${CMAKE_BINARY_DIR}/spu_wav")
add_test(NAME spu_generated_files_current
  COMMAND sh -c "${Python3_EXECUTABLE} '${dir}/make_spu_script.py' --check '${CMAKE_SOURCE_DIR}/tests/guest' && ${Python3_EXECUTABLE} '${CMAKE_SOURCE_DIR}/scripts/make_spu_gauss_table.py' --check")
# Outside references: sox makes the tone and measures the loop's frequency.
add_test(NAME spu_sox_references
  COMMAND ${Python3_EXECUTABLE} "${dir}/spu_sox_check.py" "$<TARGET_FILE:psx-run>"
          "${CORVANE_GUEST_DIR}/spu_play.exe" "${CMAKE_BINARY_DIR}/spu_sox")
