# Guest GPU programs run translated: link the guest translations the dispatcher tests build
# and the reference scenes of the software renderer tests (their images are made by that
# folder's build step).
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
target_sources(${CORVANE_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/gpu/sw/sw_scene.cpp")
add_dependencies(${CORVANE_TEST_TARGET} sw_render_fixtures)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE SW_FIXTURE_DIR="${CMAKE_BINARY_DIR}/sw_render")
# The GTE's geometry-correction switch, wrapped so the precise-triangle test can raise it with
# the cache left empty (test_gp0_precise.cpp).
target_link_options(${CORVANE_TEST_TARGET} PRIVATE -Wl,--wrap=_Z31gte_geometry_correction_enabledv)
