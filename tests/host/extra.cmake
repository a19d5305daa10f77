# The icon search runs in a program of its own, which the tests copy into folder trees (the
# search starts from the running executable's folder).
add_executable(host_icon_probe "${CMAKE_CURRENT_LIST_DIR}/icon_probe/icon_probe.cpp")
target_link_libraries(host_icon_probe PRIVATE corvane_all)
add_dependencies(${CORVANE_TEST_TARGET} host_icon_probe)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE HOST_ICON_PROBE="$<TARGET_FILE:host_icon_probe>")
