// Resting versions of the services the GTE commands reach (PGXP, precision timeline and
// geometry-correction cache, frame-generation sources, widescreen engine, overlay shadow
// runs): each answers "off", so every command keeps the console's exact integer
// results. Each function goes when the subsystem that owns it lands.
#include "runtime/gte/gte_services.h"

void pgxp_gte_op_end(u32) {}
void pgxp_gte_reg_written(u32, u32) {}
int pgxp_suppress_begin() { return 0; }
void pgxp_suppress_end() {}
void pgxp_invalidate_all() {}
int pgxp_active() { return 0; }
void pgxp_gte_push_sxy(s32, s32, u32, u32) {}
int pgxp_preserve_projection() { return 0; }
int pgxp_project_precise(s64, s64, s64, int, s32, s32, u32, u32, s32, s32, s64, s64, s32*, s32*) { return 0; }
int pgxp_ppp_accept(s32, s32, u32) { return 0; }
int pgxp_projection_tracking() { return 0; }
void pgxp_gte_set_projection(const GteProjectionRecord*) {}
int pgxp_position_fallback() { return 0; }
void pgxp_gte_mvmva(const GteMvmvaRecord*) {}
int pgxp_gte_nclip_precise(const u32*, s64*) { return 0; }
int pgxp_culling() { return 0; }
void pgxp_note_nclip(int, int) {}
int pgxp_get_gte_sxy_checked(int, u32, int, s32*, s32*) { return 0; }

void gte_precision_store_word(u32, u32) {}
void gte_precision_timeline_invalidate() {}
u32 gte_precision_speculative_depth() { return 0; }
u32 gte_geometry_generation() { return 1; }
int gte_geometry_correction_enabled() { return 0; }
void gte_geometry_correction_note(s32, s32, s64, s64) {}
int gte_fg_source_enabled() { return 0; }
void fgsrc_note(const Corvane::GTE::GTEState*, u32, u32, const Corvane::GTE::GTEVec&) {}

void psx_ws_note_gte_project(int) {}
int gpu_ws_precise_nclip_enabled() { return 0; }
int psx_overlay_shadow_diff_active() { return 0; }
