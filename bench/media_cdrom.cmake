# The CD-ROM benchmark reads the discs the tests build (build the tests first).
target_compile_definitions(bench_${name} PRIVATE CORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
