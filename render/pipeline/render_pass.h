// Render passes for mods: how the bus routes device reads and stores while a pass replays
// guest code, and which VRAM writes of the renderers it allows. Not built yet:
// runtime/stubs/render_pass_stub.cpp stands in with no pass ever running.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct PsxRenderPassStoreCtx {
    u8* ram;
    u32 ram_size;
    u8* scratchpad;
    u32 scratchpad_size;
    u32 cache_isolated;
    void (*io_write)(u32 phys, u32 value, u32 size);
};
// 1 outside passes and for registers other than SIO, CD-ROM, MDEC and SPU.
int render_pass_mmio_read_allowed(u32 phys, u32 width);
// All ones when the store was made, handed to io_write or ignored; else a drop reason
// (5: any other address).
int render_pass_store_to(const PsxRenderPassStoreCtx* ctx, u32 addr, u32 value, u32 size);
// While a pass runs, whether a VRAM write (named "poke", "upload", ...) to that rectangle
// may proceed: 0 lets it, a non-zero refusal code means the caller writes nothing and returns
// it. Outside a pass: 0.
int pass_refuse_write(const char* name, int x, int y, int w, int h);
// 1 while a render pass draws the local player's own view (netplay own-view plans run their
// hooks only then); 0 outside passes.
int psx_mod_local_view_scope(void);
