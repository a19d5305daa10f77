# The flag sheets and the model's scaled flags are made at build time by make_flag_sheets.py
# (Pillow and numpy, never our C++).
set(emoji_fixture_dir "${CMAKE_BINARY_DIR}/emoji_fixtures")
add_custom_command(
  OUTPUT "${emoji_fixture_dir}/cases.json"
  COMMAND ${CORVANE_IMAGE_PYTHON} "${dir}/make_flag_sheets.py" "${emoji_fixture_dir}"
  DEPENDS "${dir}/make_flag_sheets.py"
  COMMENT "Flag sheets and the flag scaling model" VERBATIM)
add_custom_target(emoji_fixtures DEPENDS "${emoji_fixture_dir}/cases.json")
add_dependencies(${CORVANE_TEST_TARGET} emoji_fixtures)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE EMOJI_FIXTURE_DIR="${emoji_fixture_dir}")
