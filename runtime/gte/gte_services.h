// Services the GTE commands reach outside the console arithmetic: PGXP precise vertices, the
// geometry-correction cache and precision timeline, frame-generation sources, the widescreen
// engine, netplay and overlay shadow runs. With every service at rest the commands give the
// console's exact integer results; runtime/stubs/gte_precision_stub.cpp holds the resting
// versions until each service is built.
#pragma once

#include "runtime/core/core_imports.h"
#include "runtime/gte/gte_state.h"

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

// PGXP.
void pgxp_gte_op_end(u32 command);
void pgxp_gte_reg_written(u32 index, u32 value);
int pgxp_suppress_begin();
void pgxp_suppress_end();
void pgxp_invalidate_all();
int pgxp_active();
void pgxp_gte_push_sxy(s32 x, s32 y, u32 sz3, u32 sxy2);
int pgxp_preserve_projection();
int pgxp_project_precise(s64 s1, s64 s2, s64 s3, int shift, s32 ir1, s32 ir2, u32 sz3, u32 hs, s32 ofx,
                         s32 ofy, s64 num, s64 den, s32* out_x, s32* out_y);
int pgxp_ppp_accept(s32 x, s32 y, u32 sxy2);
int pgxp_projection_tracking();
void pgxp_gte_set_projection(const GteProjectionRecord* record);
int pgxp_position_fallback();
void pgxp_gte_mvmva(const GteMvmvaRecord* record);
int pgxp_gte_nclip_precise(const u32 sxy[3], s64* out);
int pgxp_culling();
void pgxp_note_nclip(int used, int culling);
int pgxp_get_gte_sxy_checked(int index, u32 sxy, int check, s32* out_x, s32* out_y);

// Precision timeline, geometry-correction cache, frame-generation sources.
void gte_precision_store_word(u32 address, u32 index);
void gte_precision_timeline_invalidate();
u32 gte_precision_speculative_depth();
u32 gte_geometry_generation();
int gte_geometry_correction_enabled();
// RTPS/RTPT found a new precise position (16.16) for integer screen position (sx, sy).
void gte_geometry_correction_note(s32 sx, s32 sy, s64 x, s64 y);
int gte_fg_source_enabled();
void fgsrc_note(const Corvane::GTE::GTEState* s, u32 sxy, u32 site, const Corvane::GTE::GTEVec& v);

// Widescreen engine and overlay modules (netplay and the host frame counter: core_imports.h).
void psx_ws_note_gte_project(int vertex_count);
int gpu_ws_present_native_43();
int gpu_ws_precise_nclip_enabled();
int psx_overlay_shadow_diff_active();
