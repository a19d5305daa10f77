# The texture-replacement references run under the Python that has Pillow, xxhash and numpy
# (CORVANE_IMAGE_PYTHON of tests/CMakeLists.txt); the scripts sit beside the tests.
target_compile_definitions(${CORVANE_TEST_TARGET} PRIVATE
  CORVANE_IMAGE_PYTHON="${CORVANE_IMAGE_PYTHON}" TEXTURE_TEST_SCRIPTS="${dir}")

# The session tests write their replacement PNGs with zlib.
find_package(ZLIB REQUIRED)
target_link_libraries(${CORVANE_TEST_TARGET} PRIVATE ZLIB::ZLIB)

# The Hashes.ini decode cache under ThreadSanitizer: its own build of the pack's files, with
# the utility and platform libraries as they are (not beside the sanitizer builds).
if(NOT CORVANE_SANITIZE AND NOT CORVANE_LIBFUZZER AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(tex_src "${CMAKE_SOURCE_DIR}/render/textures")
  add_executable(hd_decode_tsan "${dir}/tsan/hd_decode_tsan.cpp" "${tex_src}/hd_texture_pack.cpp"
    "${tex_src}/hd_texture_tracking.cpp" "${tex_src}/hd_texture_state.cpp" "${tex_src}/hd_texture_match.cpp"
    "${tex_src}/hd_texture_decode.cpp" "${tex_src}/texture_image.cpp"
    "${CMAKE_SOURCE_DIR}/platform/plat_thread_priority.cpp")
  target_include_directories(hd_decode_tsan PRIVATE "${CMAKE_SOURCE_DIR}")
  target_compile_options(hd_decode_tsan PRIVATE -fsanitize=thread -O1 -g)
  target_link_options(hd_decode_tsan PRIVATE -fsanitize=thread)
  target_link_libraries(hd_decode_tsan PRIVATE GTest::gtest_main ZLIB::ZLIB Threads::Threads
    corvane_runtime_core_util PkgConfig::WEBP)
  add_dependencies(${CORVANE_TEST_TARGET} hd_decode_tsan)
  add_test(NAME hd_decode_tsan COMMAND hd_decode_tsan)
  set_tests_properties(hd_decode_tsan PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66")
endif()

# The folder-layout pack's worker under ThreadSanitizer, built the same way.
if(NOT CORVANE_SANITIZE AND NOT CORVANE_LIBFUZZER AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  file(GLOB folder_srcs "${tex_src}/folder_texture_*.cpp")
  add_executable(folder_worker_tsan "${dir}/tsan/folder_worker_tsan.cpp" ${folder_srcs} "${tex_src}/texture_image.cpp"
    "${CMAKE_SOURCE_DIR}/platform/plat_thread_priority.cpp" "${CMAKE_SOURCE_DIR}/platform/plat_dir.cpp")
  target_include_directories(folder_worker_tsan PRIVATE "${CMAKE_SOURCE_DIR}")
  target_compile_options(folder_worker_tsan PRIVATE -fsanitize=thread -O1 -g)
  target_link_options(folder_worker_tsan PRIVATE -fsanitize=thread)
  target_link_libraries(folder_worker_tsan PRIVATE GTest::gtest_main ZLIB::ZLIB Threads::Threads
    corvane_runtime_core_util PkgConfig::WEBP PkgConfig::XXHASH)
  add_dependencies(${CORVANE_TEST_TARGET} folder_worker_tsan)
  add_test(NAME folder_worker_tsan COMMAND folder_worker_tsan)
  set_tests_properties(folder_worker_tsan PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66")
endif()
