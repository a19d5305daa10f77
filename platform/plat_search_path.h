// Finding a program on the search path ("PATH"), for the toolchain probes of BIOS modules
// and overlay autocompile. Keeps no state.
#pragma once

#include <string>

// The path of the first executable regular file called name in a folder of PATH, in PATH
// order; empty when there is none or PATH is unset. Empty entries are skipped rather than
// taken as the working folder, so a probe never picks up a program from wherever the
// process happens to run.
std::string plat_find_on_path(const char* name);
