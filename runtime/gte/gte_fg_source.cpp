// Frame-generation vertex sources: for every integer screen position, the camera-space
// source (call site, vertex hash, position, scaled H) of the vertices RTPS/RTPT projected
// there during the last four host frames, at most two distinct ones per position. Noted by
// the command execution after each projection; read by the renderer's frame generation.
// Owns the 48 MiB screen table and the record ring, allocated only while switched on.
#include <cstdlib>
#include <initializer_list>

#include "host/host_shell.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/gte_projection.h"

namespace {

constexpr u32 k_slots = 0x800 * 0x800;
constexpr u32 k_ring = 0x20000;
constexpr u32 k_max_age = 4;
constexpr s32 k_same = 2; // positions this close in every axis are one source

struct FgSourceSlot {
    u32 primary, secondary;
    u32 stamp; // ((frame + 1) mod 2^31) * 2, bit 0 ambiguous
};
static_assert(sizeof(FgSourceSlot) == 12, "a source slot is 12 bytes");

struct FgSourceRecord {
    u32 seq, hash, site;
    s32 x, y, z, h;
};
static_assert(sizeof(FgSourceRecord) == 28, "a source record is 28 bytes");

FgSourceSlot* s_fgsrc;
FgSourceRecord* s_fgsrc_ring;
u32 s_fgsrc_seq;

inline bool in_screen(s32 v) { return v >= -0x400 && v <= 0x3FF; }

FgSourceSlot* slot_of(u32 sxy)
{
    const s32 sx = s16(sxy), sy = s16(sxy >> 16);
    if (!s_fgsrc || !in_screen(sx) || !in_screen(sy))
        return nullptr;
    return &s_fgsrc[u32(sy + 0x400) * 0x800 + u32(sx + 0x400)];
}

constexpr u32 k_fnv_prime = 0x01000193u;

u32 fnv1a_word(u32 h, u32 v)
{
    for (int i = 0; i < 4; i++)
        h = (h ^ ((v >> (8 * i)) & 0xFF)) * k_fnv_prime;
    return h;
}

// A component zero-extended from 16 bits: its two zero bytes only multiply, so they fold
// into the multiplication of the byte before (by the prime cubed).
u32 fnv1a_half(u32 h, u16 v)
{
    h = (h ^ (v & 0xFF)) * k_fnv_prime;
    return (h ^ (v >> 8)) * (k_fnv_prime * k_fnv_prime * k_fnv_prime);
}

// The hash state after the call site, kept for the next vertex of the same call.
u32 s_site_key = 1, s_site_hash; // no site is 1 (sites are masked return addresses)

u32 site_hash(u32 site)
{
    if (site != s_site_key) {
        s_site_key = site;
        s_site_hash = fnv1a_word(0x811C9DC5u, site);
    }
    return s_site_hash;
}

inline u32 vertex_hash(u32 prefix, const Corvane::GTE::GTEVec& v)
{
    const u32 h = fnv1a_half(fnv1a_half(fnv1a_half(prefix, u16(v.x)), u16(v.y)), u16(v.z));
    return h ? h : 1;
}

// The ring record of a sequence, while the ring still holds it.
const FgSourceRecord* live(u32 seq)
{
    const FgSourceRecord& r = s_fgsrc_ring[seq & (k_ring - 1)];
    return r.seq == seq ? &r : nullptr;
}

// |a - b| <= k_same, in 64 bits: positions far apart do not wrap close.
inline bool close_to(s32 a, s32 b) { return u64(s64(a) - s64(b) + k_same) <= u64(2 * k_same); }

bool same_place(const FgSourceRecord& a, const FgSourceRecord& b)
{
    return close_to(a.x, b.x) && close_to(a.y, b.y) && close_to(a.z, b.z);
}

void free_all()
{
    free(s_fgsrc);
    free(s_fgsrc_ring);
    s_fgsrc = nullptr;
    s_fgsrc_ring = nullptr;
}

// The next sequence number after seq (0 is no record).
inline u32 next_seq(u32 seq) { return seq + 1 != 0 ? seq + 1 : 1; }

// The frame stamp of the slots written now (before its ambiguity bit).
inline u32 frame_stamp() { return u32(s_frame_count + 1) & 0x7FFFFFFF; }

// The record of one vertex under sequence number seq, whose slot and hash are known, and the
// slot's choice; g is frame_stamp().
PSX_FORCE_INLINE void note_slot(FgSourceSlot* slot, u32 seq, u32 g, u32 hash, u32 site, const s32 pos[3], s32 h)
{
    FgSourceRecord& r = s_fgsrc_ring[seq & (k_ring - 1)];
    r = {seq, hash, site, pos[0], pos[1], pos[2], h};

    if (slot->stamp >> 1 != g) {
        *slot = {seq, 0, g * 2};
        return;
    }
    if (const FgSourceRecord* p = live(slot->primary); p && same_place(*p, r)) {
        if (hash < p->hash)
            slot->primary = seq;
        return;
    }
    if (slot->secondary == 0) {
        slot->secondary = seq;
        return;
    }
    const FgSourceRecord* q = live(slot->secondary);
    if (!q || !same_place(*q, r))
        slot->stamp |= 1;
    else if (hash < q->hash)
        slot->secondary = seq;
}

} // namespace

void gte_fg_source_set(int flag)
{
    if (!flag) {
        free_all();
        return;
    }
    if (s_fgsrc)
        return;
    s_fgsrc = static_cast<FgSourceSlot*>(calloc(k_slots, sizeof(FgSourceSlot)));
    s_fgsrc_ring = static_cast<FgSourceRecord*>(calloc(k_ring, sizeof(FgSourceRecord)));
    if (!s_fgsrc || !s_fgsrc_ring)
        free_all();
}

int gte_fg_source_enabled() { return s_fgsrc != nullptr; }

void fgsrc_note(const Corvane::GTE::GTEState* s, u32 sxy, u32 site, const Corvane::GTE::GTEVec& v)
{
    if (!slot_of(sxy))
        return;
    s32 pos[3];
    for (int k = 0; k < 3; k++) {
        const s16* m = &s->rt[3 * k];
        pos[k] = s32((s64(s->tr[k]) * 0x1000 + s64(m[0]) * v.x + s64(m[1]) * v.y + s64(m[2]) * v.z) >> 12);
    }
    fgsrc_note_at(sxy, site, v, pos, s32(gte_scaled_h(s->h)));
}

void fgsrc_note_at(u32 sxy, u32 site, const Corvane::GTE::GTEVec& v, const s32 pos[3], s32 h)
{
    if (FgSourceSlot* slot = slot_of(sxy)) {
        s_fgsrc_seq = next_seq(s_fgsrc_seq);
        note_slot(slot, s_fgsrc_seq, frame_stamp(), vertex_hash(site_hash(site), v), site, pos, h);
    }
}

namespace {

// A run of n vertices, n known when compiled so that the loops unroll.
template <int N>
PSX_FORCE_INLINE void note_run(const u32* sxy, u32 site, const Corvane::GTE::GTEVec* v, const s32 (*pos)[3], s32 h)
{
    // The hashes first: each is a chain of dependent multiplications, and apart they overlap.
    const u32 sh = site_hash(site);
    u32 hash[N];
#pragma GCC unroll 3
    for (int i = 0; i < N; i++)
        hash[i] = vertex_hash(sh, v[i]);
    // The sequence and the frame stamp held in registers over the run.
    const u32 g = frame_stamp();
    u32 seq = s_fgsrc_seq;
#pragma GCC unroll 3
    for (int i = 0; i < N; i++)
        if (FgSourceSlot* slot = slot_of(sxy[i])) {
            seq = next_seq(seq);
            note_slot(slot, seq, g, hash[i], site, pos[i], h);
        }
    s_fgsrc_seq = seq;
}

} // namespace

void fgsrc_note_run(const u32* sxy, u32 site, const Corvane::GTE::GTEVec* v, const s32 (*pos)[3], s32 h, int n)
{
    if (!s_fgsrc)
        return;
    if (n == 3)
        note_run<3>(sxy, site, v, pos, h);
    else if (n == 2)
        note_run<2>(sxy, site, v, pos, h);
    else if (n == 1)
        note_run<1>(sxy, site, v, pos, h);
}

int gte_fg_source_lookup(u32 sxy, FgSource out[2])
{
    const FgSourceSlot* slot = slot_of(sxy);
    if (!slot || slot->primary == 0 || (slot->stamp & 1) ||
        ((u32(s_frame_count) - (slot->stamp >> 1) + 1) & 0x7FFFFFFF) > k_max_age)
        return 0;
    int n = 0;
    for (u32 seq : {slot->primary, slot->secondary})
        if (seq != 0)
            if (const FgSourceRecord* r = live(seq))
                out[n++] = {r->hash, r->site, r->x, r->y, r->z, r->h};
    return n;
}
