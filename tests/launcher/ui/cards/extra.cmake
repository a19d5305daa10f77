# The browser's listing is checked against Python's os.scandir and fnmatch (picker_listing.py).
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_PYTHON="${Python3_EXECUTABLE}"
  LAUNCHER_CARDS_TEST_DIR="${dir}")
# The Dashboard in a real window: its pictures are read back with ImageMagick's import and
# measured with the frame tests' shape finder (frame_shapes.py, numpy and Pillow).
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_IMAGE_PYTHON="${CORVANE_IMAGE_PYTHON}"
  LAUNCHER_UI_TEST_DIR="${CMAKE_SOURCE_DIR}/tests/launcher/ui")
if(TARGET launcher_images)
  add_dependencies(${CORVANE_TEST_TARGET} launcher_images)
endif()
