// The lazy index's tables (see overlay_lazy_index.h). Fixed arrays: a scan allocates nothing
// per entry, and lookups walk a hash chain or a page list, never the whole index. The 10 MiB
// of entries are mapped at the first one added, so a run without overlays never touches them.
#include "runtime/overlay/overlay_lazy_index.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/plat_zero.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/overlay/overlay_page_links.h"

namespace {

// Records manifest entries in a table that only grows between resets, and links each record by
// integer id into its lists. overlay_lazy_reset must run before the first add or lookup, because
// it gives the list heads their empty value. overlay_lazy_add fills a record, makes it reachable
// through the heads, then watches and links its code ranges. Lookups hand out an id or a link
// number, which the caller follows until -1. The bitmap is separate and answers for an address
// without touching the table.
constexpr u32 k_phys_mask = 0x1FFFFFFFu;
constexpr u32 k_window = 0x800000u;
constexpr u32 k_hash_mul = 31153u;

constinit PlatZeroArray<OverlayLazyEntry, OVERLAY_LAZY_CAP> s_lazy_man;
int s_lazy_man_n;
int s_lazy_man_overflow;
s32 s_lazy_entry_head[OVERLAY_LAZY_CHAINS];
s32 s_lazy_entry_tail[OVERLAY_LAZY_CHAINS];
s32 s_lazy_bundle_head[CACHE_IDX_CAP];
s32 s_lazy_page_head[OVERLAY_LAZY_PAGES];
s32 s_lazy_page_tail[OVERLAY_LAZY_PAGES];
OverlayPageLink s_lazy_range_links[OVERLAY_LAZY_LINK_CAP];
int s_lazy_range_link_n;
const OverlayPageLists s_lazy_pages{s_lazy_page_head, s_lazy_page_tail, s_lazy_range_links, OVERLAY_LAZY_LINK_CAP,
                                    &s_lazy_range_link_n};
// One bit per aligned word of the window: 0x800000 / 4 / 32 = 65,536 elements.
u32 s_exact_entry_bitmap[k_window / 4 / 32];

// Only the low 16 bits of the product are kept, so addresses a multiple of 64 KiB apart share a
// chain: 0x10000 and 0x20000 both give 0. Whoever walks a chain must therefore compare the full
// address. For 0x4 the product 0x1E6C4 gives chain 0xE6C4.
u32 chain_of(u32 phys) { return (phys * k_hash_mul) & (OVERLAY_LAZY_CHAINS - 1); }

} // namespace

void overlay_lazy_reset(void)
{
    std::memset(s_exact_entry_bitmap, 0, sizeof s_exact_entry_bitmap);
    s_lazy_man_n = 0;
    s_lazy_range_link_n = 0;
    s_lazy_man_overflow = 0;
    // Empty is -1 because 0 is a usable id. The records are not cleared: with the count and the
    // heads reset, nothing leads to them.
    std::fill(std::begin(s_lazy_entry_head), std::end(s_lazy_entry_head), -1);
    std::fill(std::begin(s_lazy_entry_tail), std::end(s_lazy_entry_tail), -1);
    std::fill(std::begin(s_lazy_bundle_head), std::end(s_lazy_bundle_head), -1);
    std::fill(std::begin(s_lazy_page_head), std::end(s_lazy_page_head), -1);
    std::fill(std::begin(s_lazy_page_tail), std::end(s_lazy_page_tail), -1);
}

int overlay_lazy_add(int cache_index, const OverlayManifestEntry* e)
{
    if (cache_index < 0 || cache_index >= CACHE_IDX_CAP || !e)
        return 1;
    const u32 phys = e->entry & k_phys_mask;
    // Set before the capacity test, so the address tests as an exact entry even when the table has
    // no room for its record.
    overlay_exact_entry_set(phys);
    if (s_lazy_man_n >= OVERLAY_LAZY_CAP) {
        s_lazy_man_overflow = 1;
        return 0;
    }
    const int id = s_lazy_man_n;
    OverlayLazyEntry& l = s_lazy_man[id];
    l.cache_index = cache_index;
    l.man = *e;
    l.pagegen_sum = 0;
    l.state = OVERLAY_LAZY_UNTESTED;
    // New records go to the front of both chains, so a walk meets the latest one first.
    l.next_same_module = s_lazy_bundle_head[cache_index];
    const u32 chain = chain_of(phys);
    l.next_same_addr = s_lazy_entry_head[chain];
    // Complete before it is reachable: readers on the publication thread see whole entries.
    s_lazy_man_n = id + 1;
    s_lazy_bundle_head[cache_index] = id;
    s_lazy_entry_head[chain] = id;
    if (s_lazy_entry_tail[chain] < 0)
        s_lazy_entry_tail[chain] = id;

    // Clamped because the count indexes the fixed arrays range_start and range_len.
    const int ranges = std::clamp(int(e->range_count), 0, int(OVERLAY_MANIFEST_MAX_RANGES));
    for (int r = 0; r < ranges; ++r) {
        const u32 start = e->range_start[r] & k_phys_mask, len = e->range_len[r];
        if (start >= k_window || len == 0)
            continue;
        // Folds a mirror onto RAM: with 2 MiB and mask 0x1FFFFF, 0x210000 becomes 0x10000.
        // Comparing the room left with len, instead of adding offset and length, cannot wrap on a
        // huge length. A range running past the end of RAM is not watched but still goes to the
        // page lists.
        const u32 ram_off = start & g_psx_ram_mask;
        if (g_psx_ram_size - ram_off >= len)
            overlay_watch_set_range(ram_off, len);
        // At most one link per entry and page: two ranges on one page share it.
        if (!overlay_page_lists_add(s_lazy_pages, id, start, len)) {
            s_lazy_man_overflow = 1;
            return 1; // appended, only its page lists are short
        }
    }
    return 1;
}

int overlay_lazy_count(void) { return s_lazy_man_n; }
int overlay_lazy_overflow(void) { return s_lazy_man_overflow; }
int overlay_lazy_link_count(void) { return s_lazy_range_link_n; }

OverlayLazyEntry* overlay_lazy_entry(int i) { return i >= 0 && i < s_lazy_man_n ? &s_lazy_man[i] : nullptr; }

// Gives the latest record for the address. Older ones follow through next_same_addr, mixed with
// other addresses of the same chain, so the caller has to compare again.
int overlay_lazy_first_at(u32 phys)
{
    for (int i = s_lazy_entry_head[chain_of(phys & k_phys_mask)]; i >= 0; i = s_lazy_man[i].next_same_addr)
        if ((s_lazy_man[i].man.entry & k_phys_mask) == (phys & k_phys_mask))
            return i;
    return -1;
}

int overlay_lazy_first_of_module(int cache_index)
{
    return cache_index >= 0 && cache_index < CACHE_IDX_CAP ? s_lazy_bundle_head[cache_index] : -1;
}

int overlay_lazy_page_first_link(u32 page) { return page < OVERLAY_LAZY_PAGES ? s_lazy_page_head[page] : -1; }

// Bounded by the links in use, not by the array size, so a link number kept across a reset reads
// as -1 until that link is filled again.
void overlay_lazy_link(int link, int* entry, int* next)
{
    const bool ok = link >= 0 && link < s_lazy_range_link_n;
    if (entry)
        *entry = ok ? s_lazy_range_links[link].item : -1;
    if (next)
        *next = ok ? s_lazy_range_links[link].next : -1;
}

void overlay_exact_entry_set(u32 phys)
{
    // For 0x10084 the element is 0x201 and the bit is 1. The address must already be physical:
    // 0x80010084 fails the window test and sets nothing.
    if (phys < k_window && (phys & 3) == 0)
        s_exact_entry_bitmap[(phys >> 7) & 0x3FFFFF] |= 1u << ((phys >> 2) & 31);
}

int overlay_exact_entry_test(u32 phys)
{
    if (phys >= k_window || (phys & 3) != 0)
        return 0;
    return int((s_exact_entry_bitmap[(phys >> 7) & 0x3FFFFF] >> ((phys >> 2) & 31)) & 1);
}
