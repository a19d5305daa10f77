// Stand-in for render pipeline services until it is built: no render pass ever runs; a routed store is dropped as "other".
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"

int render_pass_mmio_read_allowed(u32 phys, u32 width) { return 1; }
int render_pass_store_to(const PsxRenderPassStoreCtx* ctx, u32 addr, u32 value, u32 size) { return 5; }
