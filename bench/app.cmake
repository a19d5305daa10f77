# The demo benchmark boots the demo disc the tests build (build the tests first), with the
# demo's translation linked in as the game's (taken out for the interpreted case); the
# workload benchmark starts the runners and the host build the tests build.
target_compile_definitions(bench_${name} PRIVATE CORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
if(TARGET demo_disc)
  corvane_game_translation(bench_${name} "${CORVANE_GUEST_DIR}/demo.elf")
  add_dependencies(bench_${name} demo_disc)
endif()
if(TARGET psx-run-workload)
  add_dependencies(bench_${name} psx-run psx-run-workload guest_native_workload)
endif()
