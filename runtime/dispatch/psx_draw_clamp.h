// Draw-distance clamp sites (a guest register capped at chosen instructions, applied by the
// interpreter) and the dispatch segment-miss diagnostic (a pc reached through another
// segment's alias of a known entry). Installed by start-up; read by the debug server.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct PsxDrawDistanceClampSite {
    u32 address; // physical once installed
    u32 expected_word;
    u32 reg;     // 1-31
    s32 max;
};

extern int g_psx_draw_distance_clamp;
extern int g_psx_draw_distance_clamp_live;

void psx_draw_distance_set_clamp_sites(const PsxDrawDistanceClampSite* sites, int count);
void psx_mod_set_draw_distance_clamp(int enabled);
int psx_mod_draw_distance_clamp_enabled(void);
u32 psx_draw_distance_clamp_site_count(void);
const PsxDrawDistanceClampSite* psx_draw_distance_clamp_find(u32 pc, u32 word);
// Caps the site's register before the instruction at pc runs (no effect without a site).
void psx_draw_distance_clamp_apply(CPUState* cpu, u32 pc, u32 word);

struct PsxSegmentMiss {
    u64 seq;
    u32 pc;
    u32 home;
    u32 ra;
    u32 sp;
    u32 frame;
    u32 kind; // 0 game, 1 BIOS
};
typedef int (*PsxEntryPredicate)(u32 addr);

u32 psx_segment_miss_note(u32 pc, PsxEntryPredicate is_entry, u32 ra, u32 sp, u32 frame);
void psx_segment_miss_record_kind(u32 pc, u32 home, u32 ra, u32 sp, u64 frame, int kind);
void psx_segment_miss_record(u32 pc, u32 home, u32 ra, u32 sp, u32 frame);
u32 psx_segment_miss_home(u32 pc, PsxEntryPredicate is_entry);
u64 psx_segment_miss_total(void);
u32 psx_segment_miss_unique(void);
void psx_segment_miss_get(PsxSegmentMiss* out, u64 index);
const char* psx_segment_miss_kind_name(u32 kind);
int psx_segment_miss_summary(u32* pcs, u32* homes, u64* counts, u32* kinds, int n);
void psx_segment_miss_reset(void);
