# The loader benchmark reads the disc the localisation tests build (build the tests first).
target_compile_definitions(bench_${name} PRIVATE CORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
corvane_link_game_features(bench_${name})
