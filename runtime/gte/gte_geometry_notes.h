// The per-vertex notes of RTPS/RTPT, inline in the projection so that a projected vertex
// makes no call: PGXP's screen pushes and the geometry-correction cache's entries. The state
// belongs to pgxp_shadow.cpp and gte_precision.cpp.
// Included by gte_geometry.cpp and the two owners only.
#pragma once

#include <cstring>

#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp_internal.h"

namespace pgxp_internal {

constexpr u32 k_sxy0 = 12, k_sxy2 = 14, k_sxyp = 15;

// A shadow copied field by field: each field is read with the width it was written with, so
// the reads take the values straight from the pending stores of the previous push (a whole
// copy reads 16 bytes over several narrow stores and waits for them to land).
PSX_FORCE_INLINE void copy_shadow(PGXPValue& d, const PGXPValue& s)
{
    d.x = s.x;
    d.y = s.y;
    d.z = s.z;
    d.flags = s.flags;
    d.value = s.value;
    d.generation = s.generation;
    std::memcpy(d.projection, s.projection, sizeof d.projection);
}

// n (1..3) pushes into the SXY FIFO's shadows. After them SXY0-2 hold the last three of (old
// SXY0-2, the new ones) and SXYP the newest; every new shadow keeps SXY2's projection bytes,
// as a push leaves them. Each is written from the values, not copied from another just
// written (a stalled forward).
PSX_FORCE_INLINE void push_sxy_run(const s32* x, const s32* y, const u32* sz3, const u32* sxy2, int n)
{
    if (!g_pgxp_active || n < 1 || n > 3)
        return;
    s_stats[ST_PUSHES] += u32(n);
    u8 projection[16];
    std::memcpy(projection, s_gte[k_sxy2].projection, sizeof projection);
    for (int j = 0; j < 3 - n; j++)
        copy_shadow(s_gte[k_sxy0 + j], s_gte[k_sxy0 + j + n]);
    const u32 gen = s_gen;
    auto put = [&](PGXPValue& d, int i) __attribute__((always_inline)) {
        const s16 z = s16(sz3[i]);
        d.x = x[i];
        d.y = y[i];
        d.z = z;
        d.flags = z != 0 ? PGXP_FLAG_X | PGXP_FLAG_Y | PGXP_FLAG_Z : PGXP_FLAG_X | PGXP_FLAG_Y;
        d.value = sxy2[i];
        d.generation = gen;
        std::memcpy(d.projection, projection, sizeof projection);
    };
    for (int i = 0; i < n; i++)
        put(s_gte[k_sxy0 + 3 - n + i], i);
    put(s_gte[k_sxyp], n - 1);
}

} // namespace pgxp_internal

// The geometry-correction cache's state the notes read and write (gte_precision.cpp owns it).
struct GteGeomCacheState {
    GeomCorrectionEntry* cache; // null until the first enable; 0x800 x 0x800 entries
    u32 generation;             // entries of another generation are not recorded
    u32 checkpoint_depth;       // open render-pass checkpoints: an entry is logged before it changes
};
extern GteGeomCacheState g_gte_geom;

// Saves an entry in the open checkpoint's log before its first change (out of line: only
// render passes open checkpoints).
void gte_geometry_log_entry(GeomCorrectionEntry* e);

inline bool gte_geometry_in_screen(s32 v) { return v >= -0x400 && v <= 0x3FF; }

inline u32 gte_geometry_entry_index(s32 sx, s32 sy) { return u32(sy + 0x400) * 0x800 + u32(sx + 0x400); }

// True when the cache is in use (positions are noted and looked up): it exists and is on,
// and nothing speculative runs.
inline bool gte_geometry_noting()
{
    return g_gte_geom.cache && g_gte_geometry_correction && g_gte_speculative_depth == 0;
}

// The entry of one noted position (gte_geometry_noting() holds): the first position of the
// generation is recorded, a different one later makes the entry ambiguous.
PSX_FORCE_INLINE void gte_geometry_note_entry(s32 sx, s32 sy, s64 x, s64 y)
{
    if (!gte_geometry_in_screen(sx) || !gte_geometry_in_screen(sy))
        return;
    GeomCorrectionEntry* e = &g_gte_geom.cache[gte_geometry_entry_index(sx, sy)];
    if (g_gte_geom.checkpoint_depth > 0)
        gte_geometry_log_entry(e);
    const u32 generation = g_gte_geom.generation;
    if (e->generation != generation)
        *e = {s32(x), s32(y), generation, 0};
    else if (e->x != s32(x) || e->y != s32(y))
        e->ambiguous = 1;
}
