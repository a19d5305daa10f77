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

# The set-up jobs and the mod commit job with their workers, under ThreadSanitizer: the
# launcher core, the fakes and the two test files built on their own (not beside ASan).
if(NOT CORVANE_SANITIZE AND NOT CORVANE_LIBFUZZER)
  file(GLOB launcher_core_srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/launcher/core/*.cpp")
  # The entry point and its timing lines run the window and the front end, and the UDP helpers
  # the sockets layer, which this build leaves out.
  list(FILTER launcher_core_srcs EXCLUDE REGEX "/launcher_(entry|boot_timing|udp)\\.cpp$")
  add_executable(launcher_jobs_tsan
    "${dir}/test_launcher_jobs.cpp" "${dir}/test_launcher_mod_prep.cpp" ${launcher_core_srcs}
    "${CMAKE_SOURCE_DIR}/tests/support/fake_setup_host.cpp" "${CMAKE_SOURCE_DIR}/tests/support/fake_mod_provider.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/fake_launcher_host.c" "${CMAKE_SOURCE_DIR}/tests/support/files.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/process_run.cpp" "${CMAKE_SOURCE_DIR}/tests/support/process_scratch.cpp"
    "${CMAKE_SOURCE_DIR}/platform/plat_dir.cpp" "${CMAKE_SOURCE_DIR}/platform/plat_file.cpp"
    "${CMAKE_SOURCE_DIR}/platform/plat_exe_dir.cpp" "${CMAKE_SOURCE_DIR}/platform/plat_process.cpp"
    "${CMAKE_SOURCE_DIR}/platform/plat_env.cpp" "${CMAKE_SOURCE_DIR}/platform/plat_file_handle.cpp"
    "${CMAKE_SOURCE_DIR}/runtime/core/util/psx_crc32.cpp" "${CMAKE_SOURCE_DIR}/runtime/core/util/psx_sha256.cpp"
    "${CMAKE_SOURCE_DIR}/runtime/core/util/psx_switches.cpp" "${CMAKE_SOURCE_DIR}/platform/plat_sha256_file.cpp"
    "${CMAKE_SOURCE_DIR}/platform/plat_dynlib.cpp"
    "${CMAKE_SOURCE_DIR}/platform/sdl/plat_sdl_input.cpp")
  # The pad identities' stand-in while their owner is not built.
  if(EXISTS "${CMAKE_SOURCE_DIR}/runtime/stubs/launcher_pad_identity_stub.cpp")
    target_sources(launcher_jobs_tsan PRIVATE "${CMAKE_SOURCE_DIR}/runtime/stubs/launcher_pad_identity_stub.cpp")
  endif()
  target_include_directories(launcher_jobs_tsan PRIVATE "${CMAKE_SOURCE_DIR}")
  target_compile_options(launcher_jobs_tsan PRIVATE -fsanitize=thread -g -O1)
  target_link_options(launcher_jobs_tsan PRIVATE -fsanitize=thread)
  target_link_libraries(launcher_jobs_tsan PRIVATE GTest::gtest_main OpenSSL::Crypto PkgConfig::SDL2)
  add_dependencies(${CORVANE_TEST_TARGET} launcher_jobs_tsan)
  add_test(NAME launcher_jobs_tsan COMMAND launcher_jobs_tsan WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
  set_tests_properties(launcher_jobs_tsan PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66")
endif()
