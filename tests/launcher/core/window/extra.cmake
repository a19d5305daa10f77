# The texture test compares with Pillow's decoding of the files Pillow writes.
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_IMAGE_PYTHON="${CORVANE_IMAGE_PYTHON}"
  LAUNCHER_WINDOW_TEST_DIR="${dir}")
