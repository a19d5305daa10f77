# The C plugin the registry tests load binds to the registry's functions in the test
# executable, as a plugin does in the program.
set_target_properties(${CORVANE_TEST_TARGET} PROPERTIES ENABLE_EXPORTS ON)
# Donor images and their Python references, made at build time (make_donors.py: xorriso,
# disc_mkraw, chdman).
set(donor_dir "${CMAKE_BINARY_DIR}/test_donors")
add_custom_command(
  OUTPUT "${donor_dir}/refs.json"
  COMMAND python3 "${CMAKE_CURRENT_LIST_DIR}/make_donors.py" $<TARGET_FILE:disc_mkraw> "${donor_dir}"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/make_donors.py" disc_mkraw
  COMMENT "Building donor images"
  VERBATIM)
add_custom_target(test_donors DEPENDS "${donor_dir}/refs.json")
add_dependencies(${CORVANE_TEST_TARGET} test_donors)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_TEST_DONOR_DIR="${donor_dir}")
# The native text references need numpy.
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_NUMPY_PYTHON="${CORVANE_NUMPY_PYTHON}")
# The translation tests run the translated guest program xlate_calls.
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
# The effective-disc images (make_effective_discs.py: xorriso, disc_mkraw, chdman).
set(effective_dir "${CMAKE_BINARY_DIR}/test_effective_discs")
add_custom_command(
  OUTPUT "${effective_dir}/refs.json"
  COMMAND python3 "${CMAKE_CURRENT_LIST_DIR}/make_effective_discs.py" $<TARGET_FILE:disc_mkraw> "${effective_dir}"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/make_effective_discs.py" "${CMAKE_CURRENT_LIST_DIR}/make_donors.py" disc_mkraw
  COMMENT "Building effective-disc images"
  VERBATIM)
add_custom_target(test_effective_discs DEPENDS "${effective_dir}/refs.json")
add_dependencies(${CORVANE_TEST_TARGET} test_effective_discs)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_TEST_EFFECTIVE_DIR="${effective_dir}")
# mod_hooks translated again with its hooks: the game.toml lists the hooked functions and
# instructions (mod_hooks_toml.py), tools/ws_sites hands them to recomp. The hook tests
# build their C plugin with the system compiler (hooks_plugin.c).
find_program(MIPS_NM mipsel-linux-gnu-nm REQUIRED)
set(mh_elf "${CORVANE_GUEST_DIR}/mod_hooks.elf")
set(mh_toml "${GEN_DIR}/mod_hooks.toml")
set(mh_list "${GEN_DIR}/mod_hooks.sites")
set(mh_out "${GEN_DIR}/mod_hooks_hooked.cpp")
add_custom_command(OUTPUT "${mh_toml}"
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/mod_hooks_toml.py" ${MIPS_NM} "${mh_elf}" "${mh_toml}"
  DEPENDS "${mh_elf}" "${CMAKE_CURRENT_LIST_DIR}/mod_hooks_toml.py"
  COMMENT "mod_hooks.toml" VERBATIM)
add_custom_command(OUTPUT "${mh_list}"
  COMMAND ws_sites "${mh_toml}" "${mh_list}"
  DEPENDS ws_sites "${mh_toml}"
  COMMENT "mod_hooks.sites" VERBATIM)
add_custom_command(OUTPUT "${mh_out}"
  COMMAND recomp --namespace guest_mod_hooks_hooked --ws-sites "${mh_list}" -o "${mh_out}" "${mh_elf}"
  DEPENDS recomp "${mh_elf}" "${mh_list}"
  COMMENT "recomp: mod_hooks with its hooks" VERBATIM)
target_sources(corvane_guest_translations PRIVATE "${mh_out}")
# The built-in plugins' tests need their registrations, which nothing calls.
corvane_link_builtin_plugins(${CORVANE_TEST_TARGET})
# The session-settings tests script a netplay match: the stand-in's local slot, local input
# player and resimulation flag are wrapped.
target_link_options(${CORVANE_TEST_TARGET} PRIVATE
  -Wl,--wrap=_Z22psx_netplay_local_slotv -Wl,--wrap=_Z27psx_netplay_is_resimulatingv
  -Wl,--wrap=_Z24psx_netplay_input_playerv)
# The launcher provider's tests list the table through a C harness that includes only the
# launcher's header.
target_sources(${CORVANE_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/provider_harness.c")
