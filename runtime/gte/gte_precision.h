// The GTE's precision timeline, geometry-correction cache, render-pass checkpoints and
// frame-generation sources: what the GTE commands, translated stores, the GPU's triangle
// preparation and the render passes call. Implemented in gte_precision.cpp (timeline, cache,
// checkpoints) and gte_fg_source.cpp (frame-generation sources).
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/gte/gte_state.h"
#include "runtime/gte/pgxp.h"

// Precision timeline: a generation that makes every precise datum stale at once, and a
// speculation depth during which nothing precise is recorded or returned.
void gte_precision_timeline_invalidate();
int gte_precision_speculative_begin(); // returns PGXP's suppression depth before
void gte_precision_speculative_end();
void gte_precision_tracking_set(int flag);
// Read on every projected command, so plain globals (written only here) with an inline getter.
extern u32 g_gte_speculative_depth;
extern int g_gte_geometry_correction;
inline u32 gte_precision_speculative_depth() { return g_gte_speculative_depth; }

// SWC2 precision (translated stores and the interpreter).
void gte_precision_store_word(u32 address, u32 index);
void gte_precision_invalidate_word();
// 1 with the outputs filled (each may be null) when PGXP holds a current precise shadow with
// depth for the word at addr: the 16.16 x, the integer parts of x and y, the depth.
int gte_precision_load_word(u32 addr, u32 word, s32* x16, PgxpStoredXY* xy, u16* valid_or_depth);

// Geometry-correction cache: per integer screen position the precise 16.16 position that
// RTPS/RTPT projected there in the current generation.
struct GeomCorrectionEntry {
    s32 x, y;
    u32 generation;
    u32 ambiguous;
};
static_assert(sizeof(GeomCorrectionEntry) == 16, "a cache entry is 16 bytes");
u32 gte_geometry_generation();
int gte_geometry_correction_enabled(); // out of line: tests wrap it at link time
void gte_geometry_correction_set(int flag);
u32 gte_geometry_correction_hits();
void gte_geometry_correction_stats(u32* lookups, u32* hits, u32* unrecorded, u32* ambiguous);
// 1 with the precise 16.16 position recorded for the integer position of an SXY word.
int gte_geometry_correction_lookup(u32 sxy, s32* x, s32* y);
int gte_geometry_correction_lookup_probe(u32 sxy, s32* x, s32* y); // nothing counted
// RTPS/RTPT found precise position (x, y) in 16.16 for integer screen position (sx, sy).
void gte_geometry_correction_note(s32 sx, s32 sy, s64 x, s64 y);

// Checkpoints of render passes: the cache as it was at the outermost begin comes back at the
// outermost rollback (or, when that cannot be done exactly, the generation moves on).
int gte_precision_checkpoint_begin();
void gte_precision_checkpoint_rollback();

// Frame-generation sources: per integer screen position the camera-space sources of the
// vertices projected there during the last four frames.
struct FgSource {
    u32 hash, site;
    s32 x, y, z, h;
};
void gte_fg_source_set(int flag);
int gte_fg_source_enabled();
int gte_fg_source_lookup(u32 sxy, FgSource out[2]); // number of records filled
void fgsrc_note(const Corvane::GTE::GTEState* s, u32 sxy, u32 site, const Corvane::GTE::GTEVec& v);
// The same with the vertex's camera-space position ((TR * 0x1000 + RT * V) >> 12 per row) and
// scaled H already known, as the projection computed them.
void fgsrc_note_at(u32 sxy, u32 site, const Corvane::GTE::GTEVec& v, const s32 pos[3], s32 h);
// fgsrc_note_at for n (1..3) vertices of one call site, in order.
void fgsrc_note_run(const u32* sxy, u32 site, const Corvane::GTE::GTEVec* v, const s32 (*pos)[3], s32 h, int n);

// Tests: the checkpoint log holds at most this many records (0: no limit), so a test can
// meet a log that cannot grow.
void gte_precision_test_limit_checkpoint_log(u32 entries);
void gte_precision_test_set_generation(u32 generation);
