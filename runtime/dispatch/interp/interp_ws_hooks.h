// The interpreter's widescreen hooks (interp_ws_hooks.cpp): the site classifiers it
// carries itself, and the values it uses in place of an instruction's own result at an
// instruction its decoder marked as a possible widescreen site.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/dispatch/mips_decode.h"

// 1 when the code around pc is a screen-cull routine (and, for the second, pc is its
// screen-edge BLTZ); cached per pc, code generation and word. A pc outside RAM is no site.
int ws_cull_site(u32 pc);
int ws_cull_bltz_site(u32 pc);
// The loaded value at a clip-edge load site, else value.
u32 ws_clip_edge_load(u32 pc, u32 value);
// Backward traces over the backdrop classifier's window: the constant a register holds at
// window index index (1 and *out), and whether it derives from the camera halfword.
int psx_ws_bd_constant(int index, int low, int reg, int depth, u32* out);
int psx_ws_bd_camera(int index, int low, int reg, int depth);

namespace interp_internal {

// What the destination receives (plain: the instruction's own result), whether the branch
// is taken (taken: its own decision), the loaded value, the stored half.
u32 ws_alu(CPUState* cpu, u32 pc, u32 word, MipsOp op, u32 vs, u32 vt, u32 plain);
bool ws_branch(u32 pc, u32 word, MipsOp op, u32 vs, bool taken);
u32 ws_load(u32 pc, MipsOp op, u32 value);
u32 ws_store_half(u32 pc, u32 value);

} // namespace interp_internal
