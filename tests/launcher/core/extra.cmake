# The record layout test compiles a program over the interface header with the build's own C
# and C++ compilers.
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  CORVANE_C_COMPILER="${CMAKE_C_COMPILER}" CORVANE_CXX_COMPILER="${CMAKE_CXX_COMPILER}")

# The commit test runs a copy of a small launcher program from a folder of its own.
add_executable(launcher_commit_probe "${dir}/probe/launcher_commit_probe.cpp")
target_link_libraries(launcher_commit_probe PRIVATE corvane_all)
add_dependencies(${CORVANE_TEST_TARGET} launcher_commit_probe)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  CORVANE_LAUNCHER_COMMIT_PROBE="$<TARGET_FILE:launcher_commit_probe>")

# The sidecar test runs a copy of a small launcher program from a folder of its own.
add_executable(launcher_sidecar_probe "${dir}/probe/launcher_sidecar_probe.cpp")
target_link_libraries(launcher_sidecar_probe PRIVATE corvane_all)
add_dependencies(${CORVANE_TEST_TARGET} launcher_sidecar_probe)
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  CORVANE_LAUNCHER_SIDECAR_PROBE="$<TARGET_FILE:launcher_sidecar_probe>")
