// Precise-sign services of NCLIP: the memory of the last two NCLIPs for the widescreen
// backface rescue, the exact-sign query and the diagnostics tables (debug server).
// Implemented in gte_nclip.cpp; the command itself runs through gte_execute.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct GteNclipStat {
    u32 key, count, disagree, extra, last_frame;
};

// 1 with *out_sign when the last (previous) NCLIP has a current precise sign of a triangle
// clamped at a left or right edge and produced `native`; else 0.
int gte_nclip_native_wide_sign(s32 native, int* out_sign);
int gte_nclip_native_wide_previous_sign(s32 native, int* out_sign);
// The sign to use for `native` at guest site `site` (-1, 0, 1).
int gte_nclip_exact_sign(s32 native, u32 site);
void gte_nclip_exact_set_enabled(int flag);
int gte_nclip_exact_enabled();
void gte_nclip_precise_stats(u64* hits, u64* fallbacks, u64* disagreements);
u32 gte_nclip_func_stats(GteNclipStat* items, u32 capacity);
u32 gte_nclip_site_stats(GteNclipStat* items, u32 capacity);
void gte_nclip_stats_reset();
u32 gte_nclip_dropped(int site_table);
// Clears both precise-valid flags (timeline invalidation, state restore).
void gte_nclip_clear_precise();
