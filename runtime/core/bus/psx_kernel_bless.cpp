// Kernel blessing: a verdict per BIOS kernel routine copied into low RAM, so an intact
// routine runs its translation and a changed one is interpreted. A routine is compared
// with the ROM image once (skipping the backend's patch ranges, which the kernel itself
// rewrites) and keeps its verdict until a store or a loaded range touches it. The
// dispatcher asks; the store hooks and executable-range marks invalidate.
#include <cstdio>
#include <cstdlib>

#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_dispatch_tables.h"

#include "runtime/core/bus/psx_memory.h"


namespace {

constexpr u32 k_max_bodies = 4096;
constexpr u32 k_rom_size = 524288;

int s_enabled = -1; // -1 not configured, 0 off, 1 on
u32 s_win_lo, s_win_span, s_rom_off;
// Borrowed from the BIOS registry, not owned. The table must ascend by entry address, since
// find_body searches it by halving.
const PsxKernelBody* s_bodies;
u32 s_body_count;
const PsxKernelPatchRange* s_patches;
u32 s_patch_count;
// Indexed in step with s_bodies, so a verdict means something only for the table it was reached
// with.
u8 s_state[k_max_bodies]; // 0 unknown, 1 blessed, 2 refused
u64 s_native_hits, s_verifies, s_patch_skips, s_mismatches, s_invalidations;
bool s_starts_sorted;   // bodies' starts never decrease (the usual table)
u32 s_max_body_span;    // the longest body, bounding the backward walk

// Runs on the first question asked while s_enabled is -1; psx_kernel_bless_reset_for_boot brings
// that state back, so the next question reads the BIOS tables and switches again.
void configure()
{
    s_enabled = psx_switch_on("PSX_KERNEL_BLESS");
    s_bodies = psx_bios_kernel_bodies;
    s_body_count = s_bodies ? psx_bios_kernel_body_count : 0;
    // A table longer than s_state would leave routines without a verdict slot, so blessing is
    // turned off as a whole.
    if (s_body_count > k_max_bodies)
        s_enabled = 0;
    s_win_lo = psx_bios_image.kbless_ram_lo;
    s_win_span = psx_bios_image.kbless_ram_hi > s_win_lo ? psx_bios_image.kbless_ram_hi - s_win_lo : 0;
    s_rom_off = psx_bios_image.kbless_rom_off;
    // With the switch off the list stays null and a routine must match the ROM in each of its
    // bytes.
    s_patches = psx_switch_on("PSX_KERNEL_PATCH_RANGES") ? psx_bios_kernel_patch_ranges : nullptr;
    s_patch_count = s_patches ? psx_bios_kernel_patch_range_count : 0;
    s_starts_sorted = true;
    s_max_body_span = 0;
    for (u32 i = 0; i < s_body_count && i < k_max_bodies; i++) {
        if (i > 0 && s_bodies[i].start < s_bodies[i - 1].start)
            s_starts_sorted = false;
        // The first test keeps an empty or reversed body from wrapping the unsigned difference
        // into a huge span.
        if (s_bodies[i].end > s_bodies[i].start && s_bodies[i].end - s_bodies[i].start > s_max_body_span)
            s_max_body_span = s_bodies[i].end - s_bodies[i].start;
    }
    if (s_win_span == 0) {
        s_enabled = 0;
        return;
    }
    // Summed in 64 bits so that it cannot wrap. A span of 0x8000 at ROM offset 0x7C000 ends at
    // 0x84000, past the 0x80000-byte ROM, and stops the program.
    if (u64(s_win_span) + s_rom_off > k_rom_size) {
        std::fprintf(stderr, "FATAL: psx_bios_image kbless window [0x%X,+0x%X) exceeds the %u-byte ROM\n", s_rom_off,
                     s_win_span, k_rom_size);
        std::exit(1);
    }
}

bool live() { return s_enabled == 1 && s_body_count >= 1 && s_body_count <= k_max_bodies; }

// Both ranges are half-open: for a window starting at 0x500, 4 bytes at 0x4FC end just before it
// and miss, while 5 bytes reach into it.
bool overlaps_window(u32 off, u32 length)
{
    return length != 0 && off < s_win_lo + s_win_span && u64(off) + length > s_win_lo;
}

void clear_all_verdicts()
{
    for (u32 i = 0; i < s_body_count && i < k_max_bodies; i++) {
        if (s_state[i]) {
            s_state[i] = 0;
            s_invalidations++;
        }
    }
}

// Lower-bound search for the first entry not below the wanted one. An address inside a routine but
// not at its entry finds nothing, and *index is written only on a hit.
const PsxKernelBody* find_body(u32 entry, u32* index)
{
    u32 lo = 0, hi = s_body_count;
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (s_bodies[mid].entry < entry)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo >= s_body_count || s_bodies[lo].entry != entry)
        return nullptr;
    *index = lo;
    return &s_bodies[lo];
}

} // namespace

// Compares the stretches between patch ranges and returns 1 at the first difference. The ranges
// must ascend, because pos only moves forward. For a body 0x100 to 0x140 with a range 0x110 to
// 0x118, it compares 0x100 to 0x10F, jumps to 0x118 and compares the rest.
int psx_kernel_patch_cmp(const PsxKernelPatchRange* ranges, u32 count, const u8* ram, const u8* rom, u32 window_lo,
                         u32 rom_off, u32 start, u32 end, u64* skips)
{
    // RAM window_lo corresponds to ROM rom_off: with 0x500 and 0x10000, RAM 0x520 is held against
    // ROM 0x10020.
    auto differs = [&](u32 a, u32 b) {
        for (u32 x = a; x < b; x++)
            if (ram[x] != rom[rom_off + (x - window_lo)])
                return true;
        return false;
    };
    u32 pos = start;
    for (u32 i = 0; i < count && ranges; i++) {
        const PsxKernelPatchRange& r = ranges[i];
        if (r.end <= pos || r.start >= end)
            continue;
        if (r.start > pos && differs(pos, r.start))
            return 1;
        pos = r.end;
        // Counts ranges passed over, not bytes.
        if (skips)
            (*skips)++;
        if (pos >= end)
            return 0;
    }
    return differs(pos, end) ? 1 : 0;
}

int psx_kernel_patch_ends_at(const PsxKernelPatchRange* ranges, u32 count, u32 addr)
{
    for (u32 i = 0; i < count && ranges; i++)
        if (ranges[i].end == addr)
            return 1;
    return 0;
}

int psx_kernel_patch_range_ends_at(u32 addr)
{
    if (s_enabled < 0)
        configure();
    return psx_kernel_patch_ends_at(s_patches, s_patch_count, addr);
}

// The compare runs only in the unknown state; later calls answer from s_state until a store or
// range resets it. A refusal is kept too, so a changed routine is not compared again on each
// dispatch.
int psx_kernel_bless_dispatchable(u32 entry)
{
    if (s_enabled < 0)
        configure();
    if (!live() || entry < s_win_lo || entry >= s_win_lo + s_win_span)
        return 0;
    u32 i = 0;
    const PsxKernelBody* body = find_body(entry, &i);
    if (!body)
        return 0;
    if (s_state[i] == 2)
        return 0;
    if (s_state[i] == 0) {
        s_verifies++;
        // The bound is tested first because the compare reads RAM up to body->end.
        if (body->end > g_psx_ram_size ||
            psx_kernel_patch_cmp(s_patches, s_patch_count, g_psx_ram, g_psx_bios_rom, s_win_lo, s_rom_off,
                                 body->start, body->end, &s_patch_skips)) {
            s_state[i] = 2;
            s_mismatches++;
            return 0;
        }
        s_state[i] = 1;
    }
    s_native_hits++;
    return 1;
}

// Drops the verdicts of the whole window even if the range touches one routine. That costs a new
// compare at each next dispatch but can leave no stale verdict.
void psx_kernel_bless_note_range(u32 ram_offset, u32 length)
{
    if (s_enabled == 1 && overlaps_window(ram_offset, length) && live())
        clear_all_verdicts();
}

void psx_kernel_bless_invalidate_window(u32 ram_offset, u32 length) { psx_kernel_bless_note_range(ram_offset, length); }

// Resets only the routines that hold the offset, unlike psx_kernel_bless_note_range. Before
// configuration there is no verdict to reset, so it returns at once.
void psx_kernel_bless_note_store(u32 ram_offset)
{
    if (s_enabled != 1 || ram_offset < s_win_lo || ram_offset >= s_win_lo + s_win_span)
        return;
    // Bodies sorted by entry have non-decreasing starts when routines do not overlap, so
    // the ones holding the offset sit just before the first body starting after it.
    u32 i = 0;
    if (s_starts_sorted) {
        u32 lo = 0, hi = s_body_count;
        while (lo < hi) {
            const u32 mid = (lo + hi) / 2;
            if (s_bodies[mid].start <= ram_offset)
                lo = mid + 1;
            else
                hi = mid;
        }
        i = lo;
        // A body starting s_max_body_span or more before the offset cannot reach it. With a
        // longest body of 0x80 and offset 0x600, a start of 0x584 is still examined and 0x580 ends
        // the walk.
        while (i > 0 && s_bodies[i - 1].start + s_max_body_span > ram_offset)
            i--;
    }
    // With unsorted starts i is still 0 and the whole table is scanned.
    for (; i < s_body_count && i < k_max_bodies; i++) {
        if (s_starts_sorted && s_bodies[i].start > ram_offset)
            break;
        if (s_state[i] && ram_offset >= s_bodies[i].start && ram_offset < s_bodies[i].end) {
            s_state[i] = 0;
            s_invalidations++;
        }
    }
}

void psx_kernel_bless_stats(PsxKernelBlessStats* out)
{
    if (!out)
        return;
    *out = {};
    out->body_count = s_body_count;
    for (u32 i = 0; i < s_body_count && i < k_max_bodies; i++) {
        out->blessed += s_state[i] == 1;
        out->refused += s_state[i] == 2;
    }
    out->native_hits = s_native_hits;
    out->verifies = s_verifies;
    out->invalidations = s_invalidations;
    out->patch_range_count = s_patch_count;
    out->patch_skips = s_patch_skips;
}

// RAM was replaced without passing the store hooks, so every routine must be compared again. These
// resets are not counted as invalidations.
void psx_kernel_bless_resync_after_restore(void)
{
    for (u8& v : s_state)
        v = 0;
}

// The counters keep running across boots; only the configuration and the verdicts are forgotten.
void psx_kernel_bless_reset_for_boot(void)
{
    s_enabled = -1;
    s_win_lo = s_win_span = s_rom_off = 0;
    s_bodies = nullptr;
    s_body_count = 0;
    s_patches = nullptr;
    s_patch_count = 0;
    psx_kernel_bless_resync_after_restore();
}
