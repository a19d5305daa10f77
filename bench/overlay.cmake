# The overlay benchmark makes a module with the overlay module maker beside it, which binds to
# its symbols.
corvane_overlay_toolchain(bench_${name})
