// Stand-in for the GPU core until it is built: ports read as 0, writes ignored.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"

u32 gpu_read_gpustat(void) { return 0; }
u32 gpu_read_gpuread(void) { return 0; }
void gpu_write_gp0(u32 value) {}
void gpu_write_gp1(u32 value) {}
void gpu_set_gp0_source(u32 source) {}
