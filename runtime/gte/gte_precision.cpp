// The precision timeline (generation and speculation depth), SWC2 precision, the
// geometry-correction cache RTPS/RTPT fill and the GPU side reads, and the render-pass
// checkpoints that roll the cache back. Called by the GTE commands, translated stores, the
// interpreter, the GPU's triangle preparation and render passes; emulation thread only.
// Owns the 64 MiB cache, allocated at the first enable and kept until exit.
#include <cstdlib>
#include <cstring>

#include "runtime/gpu/gpu.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_nclip.h"
#include "runtime/gte/gte_geometry_notes.h"
#include "runtime/gte/gte_precision.h"

namespace {

// Staleness is handled by number rather than by clearing: each cache entry carries the generation
// it was written in, and a lookup accepts it only while that equals g_gte_geom.generation. An
// invalidation therefore just moves the generation on, at once or, during speculation, at the
// outermost end. Inside a checkpoint, gte_geometry_log_entry saves an entry's old contents once,
// and the outermost rollback writes them back and returns to the old generation. If the log is
// incomplete, the rollback makes the whole cache stale instead.
constexpr u32 k_entries = 0x800 * 0x800;

// An invalidation arrived during speculation; the outermost speculative end carries it out.
u32 s_speculative_timeline_invalidated;

// Lookups equal hits plus both kinds of miss, because a word that find turns away with 0 is not
// counted.
u32 s_geom_lookups, s_geom_hits, s_geom_miss_unrec, s_geom_miss_ambig;

struct LogRecord {
    GeomCorrectionEntry* entry;
    GeomCorrectionEntry before;
};

// State at the outermost checkpoint begin, which the rollback compares against or puts back.
u32 s_gck_generation;
GeomCorrectionEntry* s_gck_cache;
u32 s_gck_spec_depth, s_gck_spec_invalidated;
// One bit per cache entry (512 KiB), set while the entry has a record in the log.
u8* s_gck_bits;
LogRecord* s_gck_log;
u32 s_gck_n, s_gck_cap;
// Set when a change could not be logged, so the rollback cannot restore the cache exactly.
u8 s_gck_lossy;
u32 s_test_log_limit; // 0: none

void bump_generation()
{
    // Generation 0 marks zeroed, never written entries, so it must not become current. After
    // 0xFFFFFFFF the count restarts at 1, and the cache is cleared because old entries stamped 1,
    // 2 and so on would match again.
    if (++g_gte_geom.generation == 0) {
        if (g_gte_geom.cache)
            memset(g_gte_geom.cache, 0, sizeof(GeomCorrectionEntry) * k_entries);
        g_gte_geom.generation = 1;
    }
}

void invalidate_precise()
{
    gte_nclip_clear_precise();
    bump_generation();
}

// The current, unambiguous entry for the word: 0 none (not counted), 1 hit, 2 unrecorded,
// 3 ambiguous.
int find(u32 sxy, const GeomCorrectionEntry** out)
{
    // X is the low half and Y the high half, both signed: 0x0010FFFE is x -2, y 16.
    const s32 sx = s16(sxy), sy = s16(sxy >> 16);
    if (!gte_geometry_noting() || !gte_geometry_in_screen(sx) || !gte_geometry_in_screen(sy))
        return 0;
    const GeomCorrectionEntry& e = g_gte_geom.cache[gte_geometry_entry_index(sx, sy)];
    // The generation is tested first, since the ambiguous mark of a stale entry says nothing about
    // the current one.
    if (e.generation != g_gte_geom.generation)
        return 2;
    if (e.ambiguous)
        return 3;
    *out = &e;
    return 1;
}

} // namespace

// Has to run before the entry is changed, because it copies the entry as it stands. Later calls
// for the same entry add nothing, so the record keeps the contents from the outermost begin.
void gte_geometry_log_entry(GeomCorrectionEntry* e)
{
    if (g_gte_geom.cache != s_gck_cache || !s_gck_bits) {
        s_gck_lossy = 1;
        return;
    }
    const u32 i = u32(e - g_gte_geom.cache);
    u8& byte = s_gck_bits[i >> 3];
    const u8 bit = u8(1u << (i & 7));
    if (byte & bit)
        return;
    const bool limited = s_test_log_limit != 0 && s_gck_n >= s_test_log_limit;
    if (s_gck_n == s_gck_cap || limited) {
        const u32 cap = s_gck_cap ? s_gck_cap * 2 : 0x4000;
        // Reaching the test limit takes the same path as a failed realloc. The old block stays in
        // s_gck_log then, so the records already made can still be rolled back.
        void* grown = limited ? nullptr : realloc(s_gck_log, sizeof(LogRecord) * cap);
        if (!grown) {
            s_gck_lossy = 1;
            return;
        }
        s_gck_log = static_cast<LogRecord*>(grown);
        s_gck_cap = cap;
    }
    // Marked only once a record is certain to follow, so the set bits match the records whose bits
    // the rollback clears.
    byte |= bit;
    s_gck_log[s_gck_n++] = {e, *e};
}

u32 g_gte_speculative_depth;
int g_gte_geometry_correction;
GteGeomCacheState g_gte_geom{nullptr, 1, 0};

void gte_precision_timeline_invalidate()
{
    // PGXP is invalidated at once even during speculation; only the generation and the NCLIP flags
    // wait.
    pgxp_invalidate_all();
    if (g_gte_speculative_depth > 0)
        s_speculative_timeline_invalidated = 1;
    else
        invalidate_precise();
}

int gte_precision_speculative_begin()
{
    if (g_gte_speculative_depth++ == 0)
        s_speculative_timeline_invalidated = 0;
    return pgxp_suppress_begin();
}

void gte_precision_speculative_end()
{
    // An end without a begin changes nothing, PGXP's suppression count included.
    if (g_gte_speculative_depth == 0)
        return;
    pgxp_suppress_end();
    if (--g_gte_speculative_depth == 0 && s_speculative_timeline_invalidated) {
        invalidate_precise();
        s_speculative_timeline_invalidated = 0;
    }
}

void gte_precision_tracking_set(int flag) { pgxp_set_enabled(flag); }


void gte_precision_store_word(u32 address, u32 index)
{
    if (index >= 12 && index <= 15 && !gte_replay_sandbox_active())
        pgxp_store_gte_reg(address, index);
}

void gte_precision_invalidate_word() {}

int gte_precision_load_word(u32 addr, u32 word, s32* x16, PgxpStoredXY* xy, u16* valid_or_depth)
{
    s32 x, y;
    s16 z;
    if (g_gte_speculative_depth > 0 || !pgxp_load_precise_word(addr, word, &x, &y, &z))
        return 0;
    if (x16)
        *x16 = x;
    // The arithmetic shift rounds down: 20.75 (0x0014C000) gives 20, and -0.5 gives -1.
    if (xy)
        *xy = {s16(x >> 16), s16(y >> 16)};
    if (valid_or_depth)
        *valid_or_depth = u16(z);
    return 1;
}

u32 gte_geometry_generation() { return g_gte_geom.generation; }


int gte_geometry_correction_enabled() { return g_gte_geometry_correction; }

void gte_geometry_correction_set(int flag)
{
    g_gte_geometry_correction = flag != 0;
    s_geom_lookups = s_geom_hits = s_geom_miss_unrec = s_geom_miss_ambig = 0;
    if (g_gte_geometry_correction && !g_gte_geom.cache) {
        g_gte_geom.cache = static_cast<GeomCorrectionEntry*>(calloc(k_entries, sizeof(GeomCorrectionEntry)));
        // Without memory the correction stays off, and a later enable tries again.
        if (!g_gte_geom.cache)
            g_gte_geometry_correction = 0;
    }
    invalidate_precise();
    gpu_pgxp_rederive_enable();
}

u32 gte_geometry_correction_hits() { return s_geom_hits; }

void gte_geometry_correction_stats(u32* lookups, u32* hits, u32* unrecorded, u32* ambiguous)
{
    if (lookups)
        *lookups = s_geom_lookups;
    if (hits)
        *hits = s_geom_hits;
    if (unrecorded)
        *unrecorded = s_geom_miss_unrec;
    if (ambiguous)
        *ambiguous = s_geom_miss_ambig;
}

template <bool Count> static int lookup(u32 sxy, s32* x, s32* y)
{
    const GeomCorrectionEntry* e = nullptr;
    const int r = find(sxy, &e);
    if (Count && r != 0) {
        s_geom_lookups++;
        (r == 1 ? s_geom_hits : r == 2 ? s_geom_miss_unrec : s_geom_miss_ambig)++;
    }
    if (r != 1)
        return 0;
    if (x)
        *x = e->x;
    if (y)
        *y = e->y;
    return 1;
}

int gte_geometry_correction_lookup(u32 sxy, s32* x, s32* y) { return lookup<true>(sxy, x, y); }

int gte_geometry_correction_lookup_probe(u32 sxy, s32* x, s32* y) { return lookup<false>(sxy, x, y); }

void gte_geometry_correction_note(s32 sx, s32 sy, s64 x, s64 y)
{
    if (gte_geometry_noting())
        gte_geometry_note_entry(sx, sy, x, y);
}

int gte_precision_checkpoint_begin()
{
    pgxp_checkpoint_begin();
    // An inner begin leaves log and saved state alone, and returns how many checkpoints were
    // already open.
    if (g_gte_geom.checkpoint_depth++ > 0)
        return int(g_gte_geom.checkpoint_depth - 1);
    if (g_gte_geom.cache && !s_gck_bits)
        s_gck_bits = static_cast<u8*>(calloc(k_entries / 8, 1));
    s_gck_n = 0;
    s_gck_generation = g_gte_geom.generation;
    s_gck_cache = g_gte_geom.cache;
    s_gck_spec_depth = g_gte_speculative_depth;
    s_gck_spec_invalidated = s_speculative_timeline_invalidated;
    return int(s_gck_spec_invalidated);
}

void gte_precision_checkpoint_rollback()
{
    // An inner checkpoint only closes: the outermost one holds the log of the whole pass.
    if (g_gte_geom.checkpoint_depth > 0 && --g_gte_geom.checkpoint_depth == 0) {
        for (u32 i = s_gck_n; i-- > 0;) {
            const LogRecord& r = s_gck_log[i];
            *r.entry = r.before;
            const u32 k = u32(r.entry - g_gte_geom.cache);
            s_gck_bits[k >> 3] &= u8(~(1u << (k & 7)));
        }
        s_gck_n = 0;
        g_gte_speculative_depth = s_gck_spec_depth;
        s_speculative_timeline_invalidated = s_gck_spec_invalidated;
        // Going back is exact only with a complete log. From 7, a pass that invalidates twice
        // reaches 9 and returns to 7; entries it stamped 8 were restored above, so they cannot
        // match when 8 comes round again. A lower generation means the count wrapped and the cache
        // was cleared.
        if (!s_gck_lossy && g_gte_geom.cache == s_gck_cache && g_gte_geom.generation >= s_gck_generation) {
            g_gte_geom.generation = s_gck_generation;
        } else {
            s_gck_lossy = 0;
            invalidate_precise();
        }
    }
    pgxp_checkpoint_rollback();
}

void gte_precision_test_limit_checkpoint_log(u32 entries) { s_test_log_limit = entries; }

void gte_precision_test_set_generation(u32 generation) { g_gte_geom.generation = generation; }
