// PGXP, sub-pixel vertex tracking: the value shadows the bus and DMA invalidate, the hooks
// the GTE commands call, the precise vertices the GPU's triangle preparation asks for, and
// its configuration. Not built yet: runtime/stubs/pgxp_stub.cpp stands in with PGXP off,
// so every command keeps the console's exact integer results.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Configuration.
void pgxp_set_enabled(int on);
void pgxp_set_projection_tracking(int on);
int pgxp_active();
int pgxp_projection_tracking();
int pgxp_preserve_projection();
int pgxp_position_fallback();
int pgxp_culling();

// Value shadows.
void pgxp_invalidate_word(u32 addr);
void pgxp_invalidate_all();
int pgxp_suppress_begin();
void pgxp_suppress_end();

// What MVMVA used and produced, for precise matrix tracking.
struct GteMvmvaRecord {
    u32 mx, v, cv, shift;
    s16 m[9];
    s16 vec[3];
    s64 t[3]; // translation already multiplied by 0x1000; zero for cv = 3
    s32 mac[3];
    s32 ir[3];
    u32 flag;
};
// Projection of the newest screen coordinate (projection tracking).
struct GteProjectionRecord {
    float x, y, z, w;
};

// GTE hooks.
void pgxp_gte_op_end(u32 command);
void pgxp_gte_reg_written(u32 index, u32 value);
void pgxp_gte_push_sxy(s32 x, s32 y, u32 sz3, u32 sxy2);
int pgxp_project_precise(s64 s1, s64 s2, s64 s3, int shift, s32 ir1, s32 ir2, u32 sz3, u32 hs, s32 ofx,
                         s32 ofy, s64 num, s64 den, s32* out_x, s32* out_y);
int pgxp_ppp_accept(s32 x, s32 y, u32 sxy2);
void pgxp_gte_set_projection(const GteProjectionRecord* record);
void pgxp_gte_mvmva(const GteMvmvaRecord* record);
int pgxp_gte_nclip_precise(const u32 sxy[3], s64* out);
void pgxp_note_nclip(int used, int culling);
int pgxp_get_gte_sxy_checked(int index, u32 sxy, int check, s32* out_x, s32* out_y);

// Precise vertices for the GPU (stored x and y of a tracked word).
struct PgxpStoredXY {
    s16 x, y;
};
int pgxp_get_precise_vertex(u32 addr, u32 word, int x, int y, s32* x16, s32* y16, u16* depth);
int pgxp_probe_precise_vertex(u32 addr, u32 word, int x, int y); // 2: precise vertex present
void pgxp_note_rect_bypass(int all_precise);
void pgxp_note_triangle(int precise_vertices);
