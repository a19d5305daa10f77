# bench_dispatch (target bench_${name}): the guest translations built for the dispatcher tests, and the integer
# test programs compiled natively into the benchmark (its main renamed) for the ratio.
if(TARGET corvane_guest_translations)
  target_link_libraries(bench_${name} PRIVATE corvane_guest_translations)
endif()
foreach(prog arith hello)
  set(src "${CMAKE_SOURCE_DIR}/tests/guest/${prog}.c")
  target_sources(bench_${name} PRIVATE "${src}")
  set_source_files_properties("${src}" PROPERTIES COMPILE_DEFINITIONS "main=guest_native_${prog}_main")
endforeach()
target_sources(bench_${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/guest/lib/guest_common.c")
target_include_directories(bench_${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/guest")
