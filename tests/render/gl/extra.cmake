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
