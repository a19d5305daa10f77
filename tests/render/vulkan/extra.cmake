# The reference models the Vulkan tests run (Python with numpy), the shader sources the
# shader test compiles again, and the OpenGL renderer's scene references (gl_scenes.py's
# files), which the Vulkan renderer's scenes are held to as well.
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_NUMPY_PYTHON="${CORVANE_NUMPY_PYTHON}"
  GL_FIXTURE_DIR="${CMAKE_BINARY_DIR}/gl_render")
add_dependencies(${CORVANE_TEST_TARGET} gl_render_fixtures)
