// Stand-in for PGXP until it is built: off, no value shadows, no precise vertex; every GTE
// command keeps the console's exact integer results. PGXP deletes this file.
#include "runtime/gte/pgxp.h"

void pgxp_set_enabled(int) {}
void pgxp_set_projection_tracking(int) {}
int pgxp_active() { return 0; }
int pgxp_projection_tracking() { return 0; }
int pgxp_preserve_projection() { return 0; }
int pgxp_position_fallback() { return 0; }
int pgxp_culling() { return 0; }

void pgxp_invalidate_word(u32 addr) {}
void pgxp_invalidate_all() {}
int pgxp_suppress_begin() { return 0; }
void pgxp_suppress_end() {}

void pgxp_gte_op_end(u32) {}
void pgxp_gte_reg_written(u32, u32) {}
void pgxp_gte_push_sxy(s32, s32, u32, u32) {}
int pgxp_project_precise(s64, s64, s64, int, s32, s32, u32, u32, s32, s32, s64, s64, s32*, s32*) { return 0; }
int pgxp_ppp_accept(s32, s32, u32) { return 0; }
void pgxp_gte_set_projection(const GteProjectionRecord*) {}
void pgxp_gte_mvmva(const GteMvmvaRecord*) {}
int pgxp_gte_nclip_precise(const u32*, s64*) { return 0; }
void pgxp_note_nclip(int, int) {}
int pgxp_get_gte_sxy_checked(int, u32, int, s32*, s32*) { return 0; }

int pgxp_get_precise_vertex(u32, u32, int, int, s32*, s32*, u16*) { return 0; }
int pgxp_probe_precise_vertex(u32, u32, int, int) { return 0; }
void pgxp_note_rect_bypass(int) {}
void pgxp_note_triangle(int) {}
