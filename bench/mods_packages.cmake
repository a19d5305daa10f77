# The plan benchmark's 700 MB donor is a raw Mode 2 track that disc_mkraw wraps around an ISO.
add_dependencies(bench_${name} disc_mkraw)
target_compile_definitions(bench_${name} PRIVATE CORVANE_DISC_MKRAW="$<TARGET_FILE:disc_mkraw>")
