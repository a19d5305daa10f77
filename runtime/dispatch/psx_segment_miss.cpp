// Dispatch segment misses: a pc that is no entry while its KUSEG, KSEG0 or KSEG1 alias is
// one. A 4,096-entry ring keeps the latest misses and a 1,024-slot open-addressed table
// counts them per pc for the debug server's and the crash dump's summaries.
#include <algorithm>

#include "runtime/dispatch/psx_draw_clamp.h"

namespace {

constexpr u32 k_ring = 4096;
constexpr u32 k_unique = 1024;

// A slot is free while pc is 0, so a pc of 0 can't be counted here; home and kind stay as the
// first miss of that pc set them.
struct Unique {
    u32 pc;
    u32 home;
    u32 kind;
    u64 count;
};

PsxSegmentMiss s_ring[k_ring];
u64 s_seq;
Unique s_unique[k_unique];
u32 s_unique_count;

// Linear probing from the word index of pc: 0x80010004 starts at slot 1, then tries 2, 3 and so
// on. The two loops together visit all 1,024 slots once, so a full table leaves a new pc uncounted
// while known ones still count.
void count_unique(u32 pc, u32 home, u32 kind)
{
    for (u32 i = 0; i < k_unique / 2; i++) {
        for (u32 k = 0; k < 2; k++) {
            Unique& u = s_unique[((pc >> 2) + 2 * i + k) % k_unique];
            if (u.pc == pc) {
                u.count++;
                return;
            }
            if (u.pc == 0) {
                u = {pc, home, kind, 1};
                s_unique_count++;
                return;
            }
        }
    }
}

} // namespace

// Returns 0 when pc is itself an entry, when no alias is one, or without a predicate. Aliases are
// tried in the order KUSEG, KSEG0, KSEG1, skipping pc's own form: 0xA0010000 tries 0x00010000,
// then 0x80010000.
u32 psx_segment_miss_home(u32 pc, PsxEntryPredicate is_entry)
{
    if (!is_entry || is_entry(pc))
        return 0;
    const u32 p = pc & 0x1FFFFFFFu;
    if (pc >= 0x20000000u && is_entry(p))
        return p;
    if (p + 0x80000000u != pc && is_entry(p + 0x80000000u))
        return p + 0x80000000u;
    if (p + 0xA0000000u != pc && is_entry(p + 0xA0000000u))
        return p + 0xA0000000u;
    return 0;
}

void psx_segment_miss_record_kind(u32 pc, u32 home, u32 ra, u32 sp, u64 frame, int kind)
{
    // The sequence number is also the running total, so a pc of 0 still counts in the total and
    // the ring, though not in the table.
    const u64 seq = s_seq++;
    s_ring[seq % k_ring] = {seq, pc, home, ra, sp, u32(frame), u32(kind)};
    if (pc != 0)
        count_unique(pc, home, u32(kind));
}

void psx_segment_miss_record(u32 pc, u32 home, u32 ra, u32 sp, u32 frame)
{
    psx_segment_miss_record_kind(pc, home, ra, sp, frame, 0);
}

u32 psx_segment_miss_note(u32 pc, PsxEntryPredicate is_entry, u32 ra, u32 sp, u32 frame)
{
    const u32 home = psx_segment_miss_home(pc, is_entry);
    if (home != 0)
        psx_segment_miss_record(pc, home, ra, sp, frame);
    return home;
}

u64 psx_segment_miss_total(void) { return s_seq; }
u32 psx_segment_miss_unique(void) { return s_unique_count; }

// An index more than 4,096 behind yields the newer miss that replaced it: after 5,000 misses,
// index 100 returns number 4196, which the stored sequence number reveals.
void psx_segment_miss_get(PsxSegmentMiss* out, u64 index)
{
    if (out)
        *out = s_ring[index % k_ring];
}

const char* psx_segment_miss_kind_name(u32 kind) { return kind == 1 ? "bios" : "game"; }

int psx_segment_miss_summary(u32* pcs, u32* homes, u64* counts, u32* kinds, int n)
{
    static Unique sorted[k_unique];
    u32 m = 0;
    for (const Unique& u : s_unique)
        if (u.pc != 0)
            sorted[m++] = u;
    // Highest count first; equal counts go by ascending pc, so the order doesn't depend on slot
    // positions.
    std::sort(sorted, sorted + m, [](const Unique& a, const Unique& b) {
        return a.count != b.count ? a.count > b.count : a.pc < b.pc;
    });
    const int filled = n < int(m) ? n : int(m);
    for (int i = 0; i < filled; i++) {
        if (pcs)
            pcs[i] = sorted[i].pc;
        if (homes)
            homes[i] = sorted[i].home;
        if (counts)
            counts[i] = sorted[i].count;
        if (kinds)
            kinds[i] = sorted[i].kind;
    }
    // A negative n fills nothing and returns 0.
    return filled < 0 ? 0 : filled;
}

void psx_segment_miss_reset(void)
{
    for (PsxSegmentMiss& e : s_ring)
        e = {};
    for (Unique& u : s_unique)
        u = {};
    s_seq = 0;
    s_unique_count = 0;
}
