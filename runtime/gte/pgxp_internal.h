// What PGXP's files share (internal to runtime/gte/pgxp_*.cpp and the projection's inline
// notes, gte_geometry_notes.h): the shadow stores and
// switches, the address-to-shadow mapping with its logging accessor, the validation rule,
// reset and copy-validated, the CPU-mode scalars and the statistics counters.
//
// Words: a shadow is current when its generation is s_gen; reset(v) makes it current with
// value v and no valid half; copy-validated(src, v) brings a current src up to v by the
// validation rule (changing src itself) and copies it, else resets.
#pragma once

#include <cstring>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/gte/pgxp.h"

namespace pgxp_internal {

constexpr u32 k_ram_shadows = 0x440000; // RAM, the mod GPU-DMA arena, the 1 MiB mod arena
constexpr u32 k_scratch_shadows = 256;
constexpr u32 k_store_ring_size = 262144;
constexpr u32 k_miss_ring_size = 8192;
constexpr u32 k_tri_ring_size = 65536;
constexpr u32 k_reg_hi = 32, k_reg_lo = 33;

// The precise real value of a whole register (CPU mode).
struct PgxpScalar {
    double scalar;
    s32 native;
    u32 generation;
};
static_assert(sizeof(PgxpScalar) == 16, "a scalar record is 16 bytes");

// Statistics counter indexes, in pgxp_get_stats order.
enum Stat : u32 {
    ST_LOOKUPS, ST_HIT_SHADOW, ST_HIT_CACHE, ST_MISSES, ST_STALE, ST_INCONSISTENT, ST_TOLERANCE,
    ST_TOLERANCE_DEPTH, ST_HIT_DEPTH, ST_PUSHES, ST_GTE_STORES, ST_PPP_ACCEPT, ST_PPP_REJECT,
    ST_TRI_3, ST_TRI_12, ST_TRI_0, ST_RECT_BYPASS_0, ST_RECT_BYPASS_1, ST_NCLIP, ST_NCLIP_OVERRIDE,
    ST_NCLIP_CULLED, ST_WORD_LOADS, ST_WORD_LOADS_DEPTH, ST_WORD_MISS_NONE, ST_WORD_MISS_VALUE,
    ST_WORD_MISS_HALVES, ST_WORD_MISS_DEPTH,
};
static_assert(ST_WORD_MISS_DEPTH + 1 == PGXP_STAT_COUNT, "27 counters");

// The stores and switches (pgxp_shadow.cpp).
extern PGXPValue* s_ram;
extern PGXPValue s_scratch[k_scratch_shadows];
extern PGXPValue s_gpr[34];
extern PGXPValue s_gte[32];
extern PGXPValue s_gtc[32];
extern PgxpScalar s_gpr_s[34];
extern PgxpScalar s_gte_s[32];
extern PgxpScalar s_gtc_s[32];
extern int s_enabled, s_cpu_mode, s_culling;
extern float s_tolerance;
extern u32 s_gen;
extern int s_suppress; // nesting depth of suppression
extern u64 s_stats[PGXP_STAT_COUNT];
extern const PGXPValue kNoShadow;

inline bool current(const PGXPValue& s) { return s.generation == s_gen; }
inline bool scalar_current(const PgxpScalar& s, u32 v) { return s.generation == s_gen && u32(s.native) == v; }
inline void drop(PgxpScalar& s) { s.generation = 0; }
inline void set_scalar(PgxpScalar& s, double v, u32 native) { s = {v, s32(native), s_gen}; }

inline PGXPValue reset_value(u32 v)
{
    PGXPValue s{};
    s.value = v;
    s.generation = s_gen;
    return s;
}

// The validation rule: a current shadow meeting the value v it claims to shadow.
inline void validate(PGXPValue& s, u32 v)
{
    if (!current(s) || s.value == v)
        return;
    s.flags &= ~PGXP_FLAG_PROJ;
    if (((s.value ^ v) & 0xFFFFu) && (s.flags & PGXP_FLAG_X))
        s.flags &= ~(PGXP_FLAG_X | PGXP_FLAG_Z | PGXP_FLAG_X_DERIVED);
    if (((s.value ^ v) >> 16) && (s.flags & PGXP_FLAG_Y))
        s.flags &= ~(PGXP_FLAG_Y | PGXP_FLAG_Z | PGXP_FLAG_Y_DERIVED);
    s.value = v;
}

inline PGXPValue copy_validated(PGXPValue& src, u32 v)
{
    if (!current(src))
        return reset_value(v);
    validate(src, v);
    return src;
}

// A shadow read as a 16-bit quantity v (equal to its sign-extended low half, or at most
// 0xFFFF) whose halves are both valid and exact above: its precise real value.
inline bool quantity16(const PGXPValue& s, u32 v, double* out)
{
    const u16 both = PGXP_FLAG_X | PGXP_FLAG_Y;
    if (!current(s) || (s.flags & both) != both || s.value != v)
        return false;
    if (!(v == u32(s32(s16(v))) || v <= 0xFFFFu) || u32(s.y) != (v & 0xFFFF0000u))
        return false;
    double x = s.x / 65536.0;
    if (v <= 0xFFFFu && (v & 0x8000u))
        x += 65536.0;
    *out = x;
    return true;
}

// The memory shadow of a guest address (physical bits 0-28), or null; bit is its index in
// the checkpoint bitmap. Without s_ram only the scratchpad has shadows.
PSX_FORCE_INLINE PGXPValue* mem_shadow(u32 addr, u32* bit)
{
    const u32 p = addr & 0x1FFFFFFFu;
    u32 i;
    if (p < 0x800000u)
        i = (p & g_psx_ram_mask) >> 2;
    else if (p < 0x1000000u)
        i = 0x200000u + ((p - 0x800000u) >> 2);
    else if ((p & 0xFFF00000u) == 0x1F000000u)
        i = 0x400000u + ((p - 0x1F000000u) >> 2);
    else if ((p & 0xFFFFFC00u) == 0x1F800000u) {
        i = (p & 0x3FFu) >> 2;
        *bit = k_ram_shadows + i;
        return &s_scratch[i];
    } else
        return nullptr;
    if (!s_ram)
        return nullptr;
    *bit = i;
    return &s_ram[i];
}
// mem_shadow through the logging accessor: an open checkpoint saves the shadow first.
PGXPValue* mem_logged(u32 addr);

// A clean 11-bit coordinate in the 16-bit half h: -1023..1022 with bits 11-12 repeating the sign.
inline bool clean11(u32 h)
{
    const s32 n = s32(h << 21) >> 21;
    const u32 top = (h >> 11) & 3;
    return n >= -1023 && n <= 1022 && top == (n < 0 ? 3u : 0u);
}

// The store ring (pgxp_diag.cpp).
void note_store(u32 address, u32 value, u32 opcode, u32 rt, const PGXPValue* mem);
void note_word_miss(u32 address, u32 asked, const PGXPValue* s, u32 reason);
// Allocates the store ring once (pgxp_diag.cpp); false when that fails.
void alloc_store_ring();

} // namespace pgxp_internal
