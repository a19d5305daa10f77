# Guest GPU programs run translated: link the guest translations the dispatcher tests build
# and the reference scenes of the software renderer tests (their images are made by that
# folder's build step).
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
target_sources(${CORVANE_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/gpu/sw/sw_scene.cpp")
add_dependencies(${CORVANE_TEST_TARGET} sw_render_fixtures)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE SW_FIXTURE_DIR="${CMAKE_BINARY_DIR}/sw_render")
