// Stand-in for the GTE's precision timeline, geometry-correction cache and frame-generation
// sources until they are built: each answers "off", so every command keeps the console's
// exact integer results; only a guest store of an SXY register hands its precise shadow to
// PGXP, as the timeline will. Their owner deletes this file.

#include "runtime/gte/gte_precision.h"

void gte_precision_store_word(u32 address, u32 index)
{
    if (index >= 12 && index <= 15)
        pgxp_store_gte_reg(address, index);
}
int gte_precision_load_word(u32, u32, s32*, PgxpStoredXY*, u16*) { return 0; }
void gte_precision_timeline_invalidate() {}
u32 gte_precision_speculative_depth() { return 0; }
u32 gte_geometry_generation() { return 1; }
int gte_geometry_correction_enabled() { return 0; }
void gte_geometry_correction_set(int) {}
int gte_geometry_correction_lookup(u32, s32*, s32*) { return 0; }
int gte_geometry_correction_lookup_probe(u32, s32*, s32*) { return 0; }
void gte_geometry_correction_note(s32, s32, s64, s64) {}
int gte_fg_source_enabled() { return 0; }
void fgsrc_note(const Corvane::GTE::GTEState*, u32, u32, const Corvane::GTE::GTEVec&) {}
