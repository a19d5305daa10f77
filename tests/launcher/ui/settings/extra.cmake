# The preset scan is checked against Python's os.walk (shader_walk.py); the cards in a real
# window are read back with ImageMagick's import and measured by row_form.py (numpy, Pillow).
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_PYTHON="${Python3_EXECUTABLE}"
  CORVANE_IMAGE_PYTHON="${CORVANE_IMAGE_PYTHON}" LAUNCHER_SETTINGS_TEST_DIR="${dir}"
  LAUNCHER_UI_TEST_DIR="${CMAKE_SOURCE_DIR}/tests/launcher/ui")
if(TARGET launcher_images)
  add_dependencies(${CORVANE_TEST_TARGET} launcher_images)
endif()
