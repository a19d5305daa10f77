# The MDEC fixtures are made at build time by make_fixtures.py (our encoder and the numpy
# model of the decoder's rules, never our C++); the guest jobs run translated.
set(mdec_fixture_dir "${CMAKE_BINARY_DIR}/mdec_fixtures")
add_custom_command(
  OUTPUT "${mdec_fixture_dir}/cases.json"
  COMMAND ${CORVANE_NUMPY_PYTHON} "${dir}/make_fixtures.py" "${mdec_fixture_dir}"
  DEPENDS "${dir}/make_fixtures.py" "${dir}/mdec_encoder.py" "${dir}/mdec_model.py"
  COMMENT "MDEC test streams and model outputs" VERBATIM)
add_custom_target(mdec_fixtures DEPENDS "${mdec_fixture_dir}/cases.json")
add_dependencies(${CORVANE_TEST_TARGET} mdec_fixtures)
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE MDEC_FIXTURE_DIR="${mdec_fixture_dir}")
