# Test discs are made at build time by tests/media/disc/make_discs.py (xorriso, sox, chdman and
# our disc_mkraw); the EDC and ECC of the raw data track are then checked by an
# independent Python computation.
set(disc_dir "${CMAKE_BINARY_DIR}/test_discs")
add_custom_command(
  OUTPUT "${disc_dir}/stamp"
  COMMAND python3 "${CMAKE_CURRENT_LIST_DIR}/make_discs.py" $<TARGET_FILE:disc_mkraw> "${disc_dir}"
  COMMAND ${CMAKE_COMMAND} -E touch "${disc_dir}/stamp"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/make_discs.py" disc_mkraw
  COMMENT "Building test disc images"
  VERBATIM)
add_custom_target(test_discs DEPENDS "${disc_dir}/stamp")
add_dependencies(${CORVANE_TEST_TARGET} test_discs)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_TEST_DISC_DIR="${disc_dir}")

add_test(NAME disc_edc_ecc_reference
  COMMAND python3 "${CMAKE_CURRENT_LIST_DIR}/check_edc_ecc.py" "${disc_dir}/Test Disc (Track 1).bin")
# The raw references of the track-type CHDs (test_chd_track_types.cpp).
add_test(NAME disc_edc_ecc_reference_mode1
  COMMAND python3 "${CMAKE_CURRENT_LIST_DIR}/check_edc_ecc.py" "${disc_dir}/types/mode1.ref.bin" mode1)
add_test(NAME disc_edc_ecc_reference_mode2
  COMMAND python3 "${CMAKE_CURRENT_LIST_DIR}/check_edc_ecc.py" "${disc_dir}/types/mode2_mixed.ref.bin" mode2)
add_test(NAME disc_edc_ecc_reference_form2
  COMMAND python3 "${CMAKE_CURRENT_LIST_DIR}/check_edc_ecc.py" "${disc_dir}/types/form2.ref.bin" mode2)
set_tests_properties(disc_edc_ecc_reference disc_edc_ecc_reference_mode1 disc_edc_ecc_reference_mode2
  disc_edc_ecc_reference_form2 PROPERTIES LABELS unit)

# The mod runtime's extent calls as the iso_ layer makes them, wrapped so a test can append
# an extent while the stand-in answers every other call (test_iso_access.cpp).
target_link_options(${CORVANE_TEST_TARGET} PRIVATE
  -Wl,--wrap=_Z29mod_runtime_disc_extent_startv -Wl,--wrap=_Z29mod_runtime_disc_sector_countj)
# OpenSSL as the tests' reference digest (the runtime loads libcrypto itself, unlinked).
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE OpenSSL::Crypto)
