# Modules the loader tests build bind to this binary's symbols, and the overlay module maker
# runs from the toolchain beside it, in a folder of its own (the BIOS tests place theirs
# beside the other test binaries).
set_target_properties(${CORVANE_TEST_TARGET} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/overlay")
corvane_overlay_toolchain(${CORVANE_TEST_TARGET})

# Publication's prepare threads beside the main thread's commits and messages, under
# ThreadSanitizer (its own build of the files involved; not beside ASan).
if(NOT CORVANE_SANITIZE AND NOT CORVANE_LIBFUZZER)
  add_executable(overlay_publish_tsan_stress "${dir}/tsan/publish_tsan_stress.cpp"
    "${CMAKE_SOURCE_DIR}/runtime/overlay/overlay_publish.cpp" "${CMAKE_SOURCE_DIR}/runtime/overlay/overlay_trust.cpp"
    "${CMAKE_SOURCE_DIR}/runtime/overlay/overlay_manifest.cpp" "${CMAKE_SOURCE_DIR}/runtime/overlay/overlay_loader_log.cpp"
    "${CMAKE_SOURCE_DIR}/platform/plat_file_handle.cpp" "${CMAKE_SOURCE_DIR}/platform/plat_dir.cpp"
    "${CMAKE_SOURCE_DIR}/platform/plat_dynlib.cpp")
  target_include_directories(overlay_publish_tsan_stress PRIVATE "${CMAKE_SOURCE_DIR}")
  target_compile_options(overlay_publish_tsan_stress PRIVATE -fsanitize=thread -g -O1)
  target_link_options(overlay_publish_tsan_stress PRIVATE -fsanitize=thread)
  target_link_libraries(overlay_publish_tsan_stress PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(${CORVANE_TEST_TARGET} overlay_publish_tsan_stress)
  add_test(NAME overlay_publish_tsan_stress COMMAND overlay_publish_tsan_stress)
  set_tests_properties(overlay_publish_tsan_stress PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66")
endif()

# The end-to-end overlay runs start psx-run on the overlay test program.
add_dependencies(${CORVANE_TEST_TARGET} psx-run)
