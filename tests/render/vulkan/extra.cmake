# The reference models the Vulkan tests run (Python with numpy), and the shader sources the
# shader test compiles again.
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_NUMPY_PYTHON="${CORVANE_NUMPY_PYTHON}")
