# The widescreen plugin registers from a static initialiser nothing calls; the co-op fixture's
# plugins are linked as its tests commit them beside it.
corvane_link_game_features(${CORVANE_TEST_TARGET})
corvane_link_game_coop(${CORVANE_TEST_TARGET})
# The tests see every world and HUD tag the plugin hands the engine and its native-scene predicate.
target_link_options(${CORVANE_TEST_TARGET} PRIVATE
  -Wl,--wrap=_Z26gpu_ws_tag_world_primitiveji -Wl,--wrap=_Z19gpu_ws_tag_hud_primji -Wl,--wrap=_Z33gpu_ws_set_native_scene_predicatePFivE)
# The layer tests see the layer start's bounds override and engine layer.
target_link_options(${CORVANE_TEST_TARGET} PRIVATE
  -Wl,--wrap=_Z31gpu_ws_set_view_bounds_overrideiii -Wl,--wrap=_Z28gpu_ws_bg2d_begin_view_layerijj)
# The aspect tests give a netplay session an aspect the co-op profile does not offer.
target_link_options(${CORVANE_TEST_TARGET} PRIVATE -Wl,--wrap=psx_mod_netplay_aspect)
# The tile tests choose each layer's widened view (the engine's own tests cover its placement).
target_link_options(${CORVANE_TEST_TARGET} PRIVATE -Wl,--wrap=_Z20gpu_ws_bg2d_get_viewiP6WsView)
# The layer tests draw as one player's half of a split screen.
target_link_options(${CORVANE_TEST_TARGET} PRIVATE -Wl,--wrap=_Z24psx_mod_local_view_scopev
  -Wl,--wrap=_Z21velk_coop_split_viewsv)
# The hook tests run the stand-in game ws_game (tests/guest) translated with the hooked functions
# and store of its game.toml (tools/ws_sites hands them to recomp), and interpreted.
set(wg_toml "${CMAKE_CURRENT_LIST_DIR}/ws_game.toml")
set(wg_elf "${CORVANE_GUEST_DIR}/ws_game.elf")
set(wg_list "${GEN_DIR}/ws_game.sites")
set(wg_out "${GEN_DIR}/ws_game_hooked.cpp")
add_custom_command(OUTPUT "${wg_list}"
  COMMAND ws_sites "${wg_toml}" "${wg_list}"
  DEPENDS ws_sites "${wg_toml}"
  COMMENT "ws_game.sites" VERBATIM)
add_custom_command(OUTPUT "${wg_out}"
  COMMAND recomp --namespace guest_ws_game_hooked --ws-sites "${wg_list}" -o "${wg_out}" "${wg_elf}"
  DEPENDS recomp "${wg_elf}" "${wg_list}"
  COMMENT "recomp: ws_game with its hooks" VERBATIM)
target_sources(corvane_guest_translations PRIVATE "${wg_out}")
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
