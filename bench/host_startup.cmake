# corvane itself is what the first-frame benchmark starts, on the demo disc the tests build.
add_dependencies(bench_${name} corvane)
target_compile_definitions(bench_${name} PRIVATE CORVANE_MAIN="$<TARGET_FILE:corvane>"
  CORVANE_DEMO_DISC="${CORVANE_DEMO_DISC}")
if(TARGET demo_disc)
  add_dependencies(bench_${name} demo_disc)
endif()
