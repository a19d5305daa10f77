// Overlay autocompile: which outside compilers the builds may use. The BIOS toolchain probe
// asks it when "compiler.txt" names no compiler.
#pragma once

// Non-zero when a gcc, cc or clang executable is on the search path (found once, cached).
int autocompile_toolchain_available(void);
