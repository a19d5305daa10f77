# The browser's listing is checked against Python's os.scandir and fnmatch (picker_listing.py).
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_PYTHON="${Python3_EXECUTABLE}"
  LAUNCHER_CARDS_TEST_DIR="${dir}")
