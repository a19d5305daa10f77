# The texture-replacement references run under the Python that has Pillow, xxhash and numpy
# (CORVANE_IMAGE_PYTHON of tests/CMakeLists.txt); the scripts sit beside the tests.
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  CORVANE_IMAGE_PYTHON="${CORVANE_IMAGE_PYTHON}" TEXTURE_TEST_SCRIPTS="${dir}")
