// Stand-in for mod render passes until they are built: no pass ever runs, so every device
// read is allowed and a routed store is dropped as "other". Render passes delete this file.
#include "render/pipeline/render_pass.h"

int render_pass_mmio_read_allowed(u32 phys, u32 width) { return 1; }
int render_pass_store_to(const PsxRenderPassStoreCtx* ctx, u32 addr, u32 value, u32 size) { return 5; }
int pass_refuse_write(const char* name, int x, int y, int w, int h) { return 0; }
int psx_mod_local_view_scope(void) { return 0; }
