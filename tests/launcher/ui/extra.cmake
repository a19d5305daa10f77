# The frame tests find the page's shapes in screenshots with numpy and Pillow (frame_shapes.py)
# and talk to the test driver over TCP from Python.
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_IMAGE_PYTHON="${CORVANE_IMAGE_PYTHON}"
  LAUNCHER_UI_TEST_DIR="${dir}")
