// PGXP's diagnostics: the statistics counters, the store ring (allocated with the shadow
// store at the first enable), the precise-word miss ring, the triangle ring the GPU's
// preparation fills, one shadow read back for the debug server, and the test accessors.
// Rings are fixed-size and written without allocation.
#include <cstdlib>

#include "runtime/gte/pgxp_internal.h"

using namespace pgxp_internal;

namespace {

// Null until alloc_store_ring succeeds. Each ring is indexed by its running sequence number modulo
// its size, so the newest record is at sequence - 1 and old ones are overwritten.
PgxpStoreRecord* s_store_ring;
u64 s_store_seq;
PgxpWordMissRecord s_miss_ring[k_miss_ring_size];
u64 s_miss_seq;
PgxpTriangleRecord* s_tri_ring;
u64 s_tri_seq;
// Borrowed pointers, read at each recorded store, so what they point to must outlive their use.
// Null records zero.
const u32* s_trace_pc;
const u32* s_trace_frame;

} // namespace

// Repeated calls keep the existing ring. If the allocation fails the pointer stays null and
// note_store records nothing.
void pgxp_internal::alloc_store_ring()
{
    if (!s_store_ring)
        s_store_ring = static_cast<PgxpStoreRecord*>(std::calloc(k_store_ring_size, sizeof(PgxpStoreRecord)));
}

void pgxp_internal::note_store(u32 address, u32 value, u32 opcode, u32 rt, const PGXPValue* mem)
{
    if (!s_store_ring)
        return;
    // 58 is SWC2, the one store whose rt field names a GTE data register instead of a general one.
    const PGXPValue& src = opcode == 58 ? s_gte[rt] : s_gpr[rt];
    const bool mem_current = mem && current(*mem);
    PgxpStoreRecord& r = s_store_ring[s_store_seq % k_store_ring_size];
    r.sequence = s_store_seq++;
    r.frame = s_trace_frame ? *s_trace_frame : 0;
    r.pc = s_trace_pc ? *s_trace_pc : 0;
    r.address = address;
    r.value = value;
    r.opcode = u8(opcode);
    r.source_reg = u8(rt);
    r.source_valid = current(src);
    r.zero = 0;
    r.source_flags = src.flags;
    // Flags are reported only for a current shadow, but x and y are copied even from a stale one.
    r.result_flags = mem_current ? mem->flags : 0;
    r.x = mem ? mem->x : 0;
    r.y = mem ? mem->y : 0;
}

void pgxp_internal::note_word_miss(u32 address, u32 asked, const PGXPValue* s, u32 reason)
{
    PgxpWordMissRecord& r = s_miss_ring[s_miss_seq % k_miss_ring_size];
    r.sequence = s_miss_seq++;
    r.address = address;
    r.asked = asked;
    r.shadow_value = s ? s->value : 0;
    // Keeps the low eight bits of the flags.
    r.flags = u8(s ? s->flags : 0);
    r.current = s && current(*s);
    r.reason = u8(reason);
    r.zero = 0;
}

// Copies the whole counter array, so dst must have room for all of it.
void pgxp_get_stats(u64* dst) { std::memcpy(dst, s_stats, sizeof s_stats); }

void pgxp_note_rect_bypass(int all_precise) { s_stats[all_precise ? ST_RECT_BYPASS_1 : ST_RECT_BYPASS_0]++; }

// Counts culled triangles only among those where the precise result was used, so the second
// counter cannot outrun the first.
void pgxp_note_nclip(int used, int culling)
{
    if (!used)
        return;
    s_stats[ST_NCLIP_OVERRIDE]++;
    if (culling)
        s_stats[ST_NCLIP_CULLED]++;
}

void pgxp_note_triangle(int precise_vertices)
{
    s_stats[precise_vertices >= 3 ? ST_TRI_3 : precise_vertices > 0 ? ST_TRI_12 : ST_TRI_0]++;
}

void pgxp_note_triangle_detail(const PgxpTriangleRecord* record)
{
    if (!record)
        return;
    // The first recorded triangle allocates the ring. If that fails the record is dropped and the
    // next call tries again.
    if (!s_tri_ring) {
        s_tri_ring = static_cast<PgxpTriangleRecord*>(std::calloc(k_tri_ring_size, sizeof(PgxpTriangleRecord)));
        if (!s_tri_ring)
            return;
    }
    PgxpTriangleRecord& r = s_tri_ring[s_tri_seq % k_tri_ring_size];
    // The copy comes first, because the sequence number and checkpoint state set here must replace
    // the caller's.
    r = *record;
    r.sequence = s_tri_seq++;
    r.checkpoint_open = pgxp_test_checkpoint_depth() > 0;
}

// Before the first triangle the ring is null and its size 0, so a reader must check the size. The
// sequence output is optional.
void pgxp_tri_ring(const PgxpTriangleRecord** ring, u32* size, u64* sequence)
{
    *ring = s_tri_ring;
    *size = s_tri_ring ? k_tri_ring_size : 0;
    if (sequence)
        *sequence = s_tri_seq;
}

void pgxp_store_ring(const PgxpStoreRecord** ring, u32* size)
{
    *ring = s_store_ring;
    *size = s_store_ring ? k_store_ring_size : 0;
}

u64 pgxp_store_ring_total(void) { return s_store_seq; }
u64 pgxp_word_miss_ring_total(void) { return s_miss_seq; }

void pgxp_set_trace_sources(const u32* pc, const u32* frame)
{
    s_trace_pc = pc;
    s_trace_frame = frame;
}

void pgxp_word_miss_ring(const PgxpWordMissRecord** ring, u32* size)
{
    *ring = s_miss_ring;
    *size = k_miss_ring_size;
}

// Kind 0 takes a memory address, 1 a general register including HI and LO, 2 a GTE data register.
// A stale shadow is still returned, with current_out at 0; a return of 0 leaves the outputs
// untouched.
int pgxp_debug_shadow(int kind, u32 index, int* current_out, u32* value, u32* flags, s32* x, s32* y, s32* z)
{
    const PGXPValue* s = nullptr;
    u32 bit;
    if (kind == 0)
        s = mem_shadow(index, &bit);
    else if (kind == 1 && index <= k_reg_lo)
        s = &s_gpr[index];
    else if (kind == 2 && index < 32)
        s = &s_gte[index];
    if (!s)
        return 0;
    *current_out = current(*s);
    *value = s->value;
    *flags = s->flags;
    *x = s->x;
    *y = s->y;
    *z = s->z;
    return 1;
}

void pgxp_test_seed_gte_sxy(int index, u32 value, s32 x, s32 y, s16 z, int is_current)
{
    if (index < 0 || index > 2)
        return;
    PGXPValue& s = s_gte[12 + index];
    s = reset_value(value);
    s.x = x;
    s.y = y;
    s.z = z;
    s.flags = PGXP_FLAG_X | PGXP_FLAG_Y | (z ? PGXP_FLAG_Z : 0);
    // Must precede the copy to register 15, so that SXYP is just as stale as SXY2.
    if (!is_current)
        s.generation = 0;
    if (index == 2)
        s_gte[15] = s;
}

// Unlike the seeding call, this accepts index 3, which reads SXYP.
int pgxp_test_get_gte_sxy(int index, u32* value, s32* x, s32* y, s16* z, u32* flags, int* is_current)
{
    if (index < 0 || index > 3)
        return 0;
    const PGXPValue& s = s_gte[12 + index];
    *value = s.value;
    *x = s.x;
    *y = s.y;
    *z = s.z;
    *flags = s.flags;
    *is_current = current(s);
    return 1;
}
