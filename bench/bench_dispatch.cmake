# bench_dispatch (target bench_${name}): the guest translations built for the dispatcher tests, and the integer
# test program compiled natively into the benchmark (its main renamed) for the ratio.
if(TARGET corvane_guest_translations)
  target_link_libraries(bench_${name} PRIVATE corvane_guest_translations)
endif()
set(arith_src "${CMAKE_SOURCE_DIR}/tests/guest/arith.c")
target_sources(bench_${name} PRIVATE "${arith_src}" "${CMAKE_SOURCE_DIR}/tests/guest/lib/guest_common.c")
set_source_files_properties("${arith_src}" PROPERTIES COMPILE_DEFINITIONS "main=guest_native_arith_main")
target_include_directories(bench_${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/guest")
