# Expected images of the OpenGL renderer's scenes with the tolerance of every pixel, made by
# gl_scenes.py from the software renderer's reference model (never by our C++).
set(gl_fixture_dir "${CMAKE_BINARY_DIR}/gl_render")
set(sw_scene_dir "${CMAKE_SOURCE_DIR}/tests/gpu/sw")
add_custom_command(
  OUTPUT "${gl_fixture_dir}/scenes.txt"
  COMMAND ${Python3_EXECUTABLE} "${dir}/gl_scenes.py" "${sw_scene_dir}" "${gl_fixture_dir}"
  DEPENDS "${dir}/gl_scenes.py" "${sw_scene_dir}/scenes.py" "${sw_scene_dir}/reference.py"
  COMMENT "OpenGL renderer reference images")
add_custom_target(gl_render_fixtures DEPENDS "${gl_fixture_dir}/scenes.txt")
add_dependencies(${CORVANE_TEST_TARGET} gl_render_fixtures)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE GL_FIXTURE_DIR="${gl_fixture_dir}"
  CORVANE_NUMPY_PYTHON="${CORVANE_NUMPY_PYTHON}")
# Texture replacement's session calls, wrapped so the render-thread test can turn a session on
# and see every note the GPU core makes reach it.
target_link_options(${CORVANE_TEST_TARGET} PRIVATE
  -Wl,--wrap=_Z22gpu_hd_textures_activev -Wl,--wrap=_Z26gpu_hd_textures_invalidateiiii
  -Wl,--wrap=_Z28gpu_hd_textures_track_uploadiiii -Wl,--wrap=_Z28gpu_hd_textures_begin_uploadiiii
  -Wl,--wrap=_Z26gpu_hd_textures_begin_copyiiiiii -Wl,--wrap=_Z24gpu_hd_textures_end_copyv)

# Texture replacement end to end (test_gl_hd_textures.cpp): a translated guest program drawn
# through the OpenGL renderer with a pack made by the texture tests' script, and psx-run's
# pack option, under the Python that has Pillow and numpy.
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE corvane_guest_translations)
add_dependencies(${CORVANE_TEST_TARGET} psx-run)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_IMAGE_PYTHON="${CORVANE_IMAGE_PYTHON}"
  TEXTURE_TEST_SCRIPTS="${CMAKE_SOURCE_DIR}/tests/render/textures")
