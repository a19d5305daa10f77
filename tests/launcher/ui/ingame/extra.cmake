# The post-processes and the software renderer are checked against numpy models in this folder.
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE CORVANE_NUMPY_PYTHON="${CORVANE_NUMPY_PYTHON}"
  LAUNCHER_INGAME_TEST_DIR="${dir}")

# The Dear ImGui renderer's tests drive a small host of the menu under Xvfb.
add_executable(ingame_imgui_host "${dir}/imgui_host/ingame_imgui_host.cpp")
find_package(OpenGL REQUIRED)
target_link_libraries(ingame_imgui_host PRIVATE corvane_all OpenGL::GL)
add_dependencies(${CORVANE_TEST_TARGET} ingame_imgui_host)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE INGAME_IMGUI_HOST="$<TARGET_FILE:ingame_imgui_host>")
