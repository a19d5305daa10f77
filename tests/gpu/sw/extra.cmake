# Expected images of the software-renderer scenes, made by the Python reference model from the
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# console's drawing rules (never by our C++), regenerated when the model or a scene changes.
set(sw_fixture_dir "${CMAKE_BINARY_DIR}/sw_render")
add_custom_command(
  OUTPUT "${sw_fixture_dir}/scenes.txt"
  COMMAND ${Python3_EXECUTABLE} "${dir}/scenes.py" "${sw_fixture_dir}"
  DEPENDS "${dir}/scenes.py" "${dir}/reference.py"
  COMMENT "Software-renderer reference images")
add_custom_target(sw_render_fixtures DEPENDS "${sw_fixture_dir}/scenes.txt")
add_dependencies(${CORVANE_TEST_TARGET} sw_render_fixtures)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  SW_FIXTURE_DIR="${sw_fixture_dir}" PNG_CHECK_SCRIPT="${dir}/png_check.py")
