# The texture test compares with Pillow's decoding of the files Pillow writes, and loads the
# stand-in pictures the build draws beside the test programs.
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_IMAGE_PYTHON="${CORVANE_IMAGE_PYTHON}"
  LAUNCHER_WINDOW_TEST_DIR="${dir}" LAUNCHER_IMAGES_DIR="${CMAKE_BINARY_DIR}/tests/assets/img")
if(TARGET launcher_images)
  add_dependencies(${CORVANE_TEST_TARGET} launcher_images)
endif()
