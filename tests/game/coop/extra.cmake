# The co-op plugins register from static initialisers nothing calls.
corvane_link_game_coop(${CORVANE_TEST_TARGET})
# The seat tests give the partner a camera record of their own, see the scroll bytes handed to the split cameras and
# see what leaving the seat hands combat's hand-back.
target_link_options(${CORVANE_TEST_TARGET} PRIVATE
  -Wl,--wrap=_Z27velk_coop_split_camera_copyiPh -Wl,--wrap=_Z29velk_coop_split_camera_scrolliPKh
  -Wl,--wrap=_Z28velk_coop_combat_project_endj)
# The enrolment tests say whether the renderer supports texture banks.
target_link_options(${CORVANE_TEST_TARGET} PRIVATE -Wl,--wrap=_Z31psx_mod_texture_banks_supportedv)
# The door tests see each forced dismount.
target_link_options(${CORVANE_TEST_TARGET} PRIVATE -Wl,--wrap=_Z24velk_coop_armor_dismountP8CPUStatei)
# The local-view tests put the render passes' recording fake behind the GL side and choose the
# netplay local port.
target_sources(${CORVANE_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/render/passes/pass_fakes.cpp")
target_link_options(${CORVANE_TEST_TARGET} PRIVATE -Wl,--wrap=_Z22psx_netplay_local_portv)
# The HUD and effect tests draw as inside a local view (coop_hud_fixture.h).
target_link_options(${CORVANE_TEST_TARGET} PRIVATE -Wl,--wrap=_Z24psx_mod_local_view_scopev)
