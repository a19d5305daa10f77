# The resident-pack tests' disc (make_resident_disc.py: xorriso, disc_mkraw), made at build time.
set(resident_dir "${CMAKE_BINARY_DIR}/test_resident_disc")
add_custom_command(
  OUTPUT "${resident_dir}/res.cue"
  COMMAND python3 "${dir}/make_resident_disc.py" $<TARGET_FILE:disc_mkraw> "${resident_dir}"
  DEPENDS "${dir}/make_resident_disc.py" disc_mkraw
  COMMENT "Building the resident-pack disc"
  VERBATIM)
add_custom_target(test_resident_disc DEPENDS "${resident_dir}/res.cue")
add_dependencies(${CORVANE_TEST_TARGET} test_resident_disc)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_TEST_RESIDENT_DIR="${resident_dir}")
# The live-state fixture names the effective-disc images too (these tests use none of them).
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  CORVANE_TEST_EFFECTIVE_DIR="${CMAKE_BINARY_DIR}/test_effective_discs")
