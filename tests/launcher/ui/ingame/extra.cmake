# The post-processes and the software renderer are checked against numpy models in this folder.
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_NUMPY_PYTHON="${CORVANE_NUMPY_PYTHON}"
  LAUNCHER_INGAME_TEST_DIR="${dir}")
