// The GTE's precision timeline, geometry-correction cache and frame-generation sources:
// what the GTE commands, translated stores and the GPU's triangle preparation call. Not
// built yet: runtime/stubs/gte_precision_stub.cpp stands in with every service at rest, so
// the commands give the console's exact integer results.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/gte/gte_state.h"
#include "runtime/gte/pgxp.h"

// Precision timeline.
void gte_precision_store_word(u32 address, u32 index);
// 1 with the outputs filled when the precision store holds a current entry for the word.
int gte_precision_load_word(u32 addr, u32 word, s32* x16, PgxpStoredXY* xy, u16* valid_or_depth);
void gte_precision_timeline_invalidate();
u32 gte_precision_speculative_depth();

// Geometry-correction cache.
u32 gte_geometry_generation();
int gte_geometry_correction_enabled();
void gte_geometry_correction_set(int flag);
// 1 with the precise 16.16 position recorded for the integer position of an SXY word.
int gte_geometry_correction_lookup(u32 sxy, s32* x, s32* y);
int gte_geometry_correction_lookup_probe(u32 sxy, s32* x, s32* y); // nothing counted
// RTPS/RTPT found a new precise position (16.16) for integer screen position (sx, sy).
void gte_geometry_correction_note(s32 sx, s32 sy, s64 x, s64 y);

// Frame-generation sources.
int gte_fg_source_enabled();
void fgsrc_note(const Corvane::GTE::GTEState* s, u32 sxy, u32 site, const Corvane::GTE::GTEVec& v);
