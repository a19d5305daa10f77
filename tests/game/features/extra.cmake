# The game feature plugins register from static initialisers nothing calls.
corvane_link_game_features(${CORVANE_TEST_TARGET})
# The disc of the game's 138 file paths (make_velk_disc.py: velk_arc.py, xorriso, disc_mkraw).
set(velk_dir "${CMAKE_BINARY_DIR}/test_velk_disc")
add_custom_command(
  OUTPUT "${velk_dir}/refs.json"
  COMMAND python3 "${dir}/make_velk_disc.py" $<TARGET_FILE:disc_mkraw> "${velk_dir}"
  DEPENDS "${dir}/make_velk_disc.py" "${dir}/velk_arc.py" disc_mkraw
  COMMENT "Building the localisation tests' disc"
  VERBATIM)
add_custom_target(test_velk_disc DEPENDS "${velk_dir}/refs.json")
add_dependencies(${CORVANE_TEST_TARGET} test_velk_disc)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_TEST_VELK_DIR="${velk_dir}"
  CORVANE_TEST_EFFECTIVE_DIR="${CMAKE_BINARY_DIR}/test_effective_discs"
  CORVANE_DISC_MKRAW="$<TARGET_FILE:disc_mkraw>")
