# The cards in a real window: screenshots read back with ImageMagick's import and measured with
# the frame tests' shape finder and colour counter (numpy and Pillow).
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_IMAGE_PYTHON="${CORVANE_IMAGE_PYTHON}"
  LAUNCHER_UI_TEST_DIR="${CMAKE_SOURCE_DIR}/tests/launcher/ui")
