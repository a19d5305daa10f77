// Candidate lookup by range and lazy loading (see overlay_lookup.h).
#include "runtime/overlay/overlay_lookup.h"

#include <cstring>

#include "netplay/session/netplay.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_candidates.h"
#include "runtime/overlay/overlay_image_warm.h"
#include "runtime/overlay/overlay_lazy_index.h"
#include "runtime/overlay/overlay_loader.h"

namespace {

// Two services answer here from checks against RAM. overlay_find_by_range turns a guest address
// into a registered candidate through a direct-mapped cache, then through page links or a full
// scan. try_load_region works from the lazy index: it gathers unloaded modules that match RAM,
// ranks them and hands the winner to load_one_dll, marking a failure on the cache index entry so
// that the next pass picks another. A lazy entry keeps its own test result, reused until the page
// generations under its ranges move. The statics have no lock.
constexpr u32 k_window = 0x800000u;
constexpr u32 k_phys_mask = 0x1FFFFFFFu;

// One remembered answer, usable while generation still equals the candidate table's range
// generation, so old slots expire without a sweep.
struct RangeSlot {
    u32 key;
    u32 generation;
    s32 cand;
};

RangeSlot s_range_pc_cache[OVERLAY_RANGE_CACHE_SLOTS];
bool s_range_cache_ready;
u32 s_checked[OVERLAY_CHECKED_REGIONS];
int s_nchecked;
int s_last_file_found;

void range_cache_ready()
{
    if (s_range_cache_ready)
        return;
    // A zero-filled slot would name candidate 0, so empty slots need an explicit -1.
    for (RangeSlot& r : s_range_pc_cache)
        r = {0, 0, -1};
    s_range_cache_ready = true;
}

// Starts are reduced to physical addresses and the end is summed in 64 bits, so it cannot wrap. A
// start of 0x80010000 with length 0x20 holds 0x10000 to 0x1001F.
bool holds(const u32* starts, const u32* lengths, int count, u32 phys)
{
    for (int r = 0; r < count; ++r) {
        const u32 s = starts[r] & k_phys_mask;
        if (phys >= s && u64(phys) < u64(s) + lengths[r])
            return true;
    }
    return false;
}

// Module order: higher tier, then the newer file, then the path comparing greater.
bool module_better(int a, int b)
{
    if (b < 0)
        return true;
    const OverlayCacheEntry& x = *overlay_cache_index_entry(a);
    const OverlayCacheEntry& y = *overlay_cache_index_entry(b);
    if (x.tier != y.tier)
        return x.tier > y.tier;
    if (x.file_time != y.file_time)
        return x.file_time > y.file_time;
    return std::strcmp(x.path, y.path) > 0;
}

// The path search is repeated only when the loaded-path count has changed since the answer was
// stored in the entry.
bool module_loaded(OverlayCacheEntry& e)
{
    const int stamp = overlay_loader_loaded_path_count();
    if (e.loaded_list_stamp != stamp) {
        e.is_loaded = overlay_loader_is_loaded_path(e.path);
        e.loaded_list_stamp = stamp;
    }
    return e.is_loaded != 0;
}

bool module_open(int ci, u32 segment)
{
    OverlayCacheEntry* e = overlay_cache_index_entry(ci);
    return e && !e->load_failed && !e->suppressed && !module_loaded(*e) && e->segment == segment;
}

// Every lazy entry of a completely indexed module matches RAM.
bool whole_module_matches(int ci)
{
    const OverlayCacheEntry& e = *overlay_cache_index_entry(ci);
    // Entries left out of the lazy index cannot be tested, so a partly indexed module does not
    // count as a whole match.
    if (e.manifest_count <= 0 || e.manifest_count != e.indexed_count)
        return false;
    bool all = true;
    for (int li = overlay_lazy_first_of_module(ci); li >= 0;) {
        const OverlayLazyEntry& le = *overlay_lazy_entry(li);
        if (!lazy_man_matches(li))
            all = false;
        li = le.next_same_module;
    }
    return all;
}

void consider(int ci, int* choice, int* whole)
{
    if (module_better(ci, *choice))
        *choice = ci;
    if (whole_module_matches(ci) && module_better(ci, *whole))
        *whole = ci;
}

} // namespace

int range_candidate_matches(int i, u32 segment, u32 phys)
{
    const OverlayCandidate* c = overlay_cand(i);
    if (!c || c->state == OVERLAY_CAND_BLACKLISTED || c->segment != segment ||
        !holds(c->range_start, c->range_len, c->range_count, phys))
        return 0;
    // The entry must be the lowest range start. With ranges at 0x80010000 and 0x80010100, an entry
    // of 0x80010100 is refused.
    u32 lowest = 0xFFFFFFFFu;
    for (int r = 0; r < c->range_count; ++r)
        lowest = c->range_start[r] < lowest ? c->range_start[r] : lowest;
    if (lowest != c->entry)
        return 0;
    return overlay_cand_usable(i);
}

int overlay_find_by_range(u32 segment, u32 phys)
{
    if (!overlay_loader_active() || phys >= k_window)
        return -1;
    range_cache_ready();
    const u32 key = segment | phys, gen = overlay_cand_range_generation();
    // The low 14 bits of the key alone choose the slot, so 0x80010004 and 0x80014004 collide, as
    // do the segments of one physical address. Hence the full key comparison below.
    RangeSlot& slot = s_range_pc_cache[(key * 14769u) & (OVERLAY_RANGE_CACHE_SLOTS - 1)];
    // RAM can change without a new registration, so a hit is validated again, and a stored -1 is
    // not served but searched afresh.
    if (slot.generation == gen && slot.cand >= 0 && slot.key == key && range_candidate_matches(slot.cand, segment, phys))
        return slot.cand;
    int best = -1;
    auto offer = [&](int i) {
        if (!range_candidate_matches(i, segment, phys))
            return;
        if (best < 0 || overlay_cand(i)->tier > overlay_cand(best)->tier ||
            (overlay_cand(i)->tier == overlay_cand(best)->tier && i > best))
            best = i;
    };
    // Once the page links have overflowed they may lack candidates, so the whole table is scanned.
    // A candidate offered twice through links changes nothing.
    if (overlay_cand_range_overflow()) {
        for (int i = 0; i < overlay_cand_count(); ++i)
            offer(i);
    } else {
        for (int link = overlay_cand_page_first_link(phys >> 12); link >= 0;) {
            int cand = -1, next = -1;
            overlay_cand_page_link(link, &cand, &next);
            offer(cand);
            link = next;
        }
    }
    slot = {key, gen, best};
    return best;
}

int lazy_man_matches(int li)
{
    OverlayLazyEntry* le = overlay_lazy_entry(li);
    if (!le)
        return 0;
    if (!man_structurally_valid(&le->man)) {
        le->state = OVERLAY_LAZY_DIFFERS;
        return 0;
    }
    const s32 sum = overlay_ranges_page_sum(le->man.range_start, le->man.range_len, le->man.range_count);
    // Unchanged page generations mean the stored verdict still stands, whether it was a match or a
    // difference.
    if (sum == le->pagegen_sum && le->state != OVERLAY_LAZY_UNTESTED)
        return le->state == OVERLAY_LAZY_MATCHES;
    // Stored before the CRC is computed, so a failed computation is also remembered until one of
    // the pages changes.
    le->pagegen_sum = sum;
    u32 crc = 0;
    if (!overlay_ranges_crc(le->man.range_start, le->man.range_len, le->man.range_count, &crc)) {
        overlay_cand_stats()->last_crc = 0;
        le->state = OVERLAY_LAZY_DIFFERS;
        return 0;
    }
    overlay_cand_stats()->last_crc = crc;
    const bool ok = crc == le->man.crc &&
                    ranges_delay_slots_hashed(le->man.range_start, le->man.range_len, le->man.range_count);
    le->state = ok ? OVERLAY_LAZY_MATCHES : OVERLAY_LAZY_DIFFERS;
    return ok;
}

u32 overlay_region_base(u32 phys)
{
    u32 page = phys >> 12;
    u32 bound = 0;
    // Above the first 64 KiB the walk stops at the overlay floor, or at page 0x10 for an address
    // below that floor. Lower addresses may walk down to page 0.
    if (phys > 0xFFFFu) {
        bound = g_overlay_region_floor >> 12;
        if (page < bound)
            bound = 0x10;
    }
    while (page > bound) {
        const u32 below = page - 1;
        // Page 0x99 is bit 25 of bitmap word 4. For 0x9A123 with pages 0x99 and 0x98 modified,
        // 0x97 not, and a floor no higher than 0x98000, the base is 0x98000.
        if (below >= DIRTY_RAM_PAGES || !((dirty_ram_get_bitmap_word(below >> 5) >> (below & 31)) & 1))
            break;
        page = below;
    }
    return page << 12;
}

int try_load_region(u32 segment, u32 phys)
{
    if (overlay_loader_load_frozen() || psx_netplay_is_resimulating())
        return 0;
    const u32 base = overlay_region_base(phys);
    bool listed = false;
    for (int i = 0; i < s_nchecked; ++i)
        listed = listed || s_checked[i] == base;
    // A full table loses the record, not the load. The list is for reporting and does not stop a
    // region from being tried again.
    if (!listed && s_nchecked < OVERLAY_CHECKED_REGIONS)
        s_checked[s_nchecked++] = base;

    // A failed load marks its module and the next pass chooses among the rest, so the index size
    // bounds the retries.
    const int passes = overlay_cache_index_count() > 0 ? overlay_cache_index_count() : 1;
    for (int pass = 0; pass < passes; ++pass) {
        int exact = -1, whole = -1, ranged = -1;
        for (int li = overlay_lazy_first_at(phys); li >= 0; li = overlay_lazy_entry(li)->next_same_addr) {
            const OverlayLazyEntry& le = *overlay_lazy_entry(li);
            if ((le.man.entry & k_phys_mask) != phys || (le.man.entry & 0xE0000000u) != segment ||
                !module_open(le.cache_index, segment) || !lazy_man_matches(li))
                continue;
            // An exact match must belong to this region, while a module matching RAM as a whole
            // may come from another region if it has an entry at this address.
            if (overlay_cache_index_entry(le.cache_index)->region == base && module_better(le.cache_index, exact))
                exact = le.cache_index;
            if (whole_module_matches(le.cache_index) && module_better(le.cache_index, whole))
                whole = le.cache_index;
        }
        if (exact < 0 && phys < k_window) {
            for (int link = overlay_lazy_page_first_link(phys >> 12); link >= 0;) {
                int li = -1, next = -1;
                overlay_lazy_link(link, &li, &next);
                // Advanced before the filters, because their continue would otherwise revisit the
                // same link forever.
                link = next;
                const OverlayLazyEntry* le = overlay_lazy_entry(li);
                if (!le || (le->man.entry & k_phys_mask) == phys ||
                    overlay_cache_index_entry(le->cache_index)->region != base ||
                    (le->man.entry & 0xE0000000u) != segment || !module_open(le->cache_index, segment) ||
                    !holds(le->man.range_start, le->man.range_len, le->man.range_count, phys) || !lazy_man_matches(li))
                    continue;
                consider(le->cache_index, &ranged, &whole);
            }
        }
        const int single = exact >= 0 ? exact : ranged;
        int pick = whole;
        // A whole match wins ties; a single match replaces it only from a strictly higher tier.
        // Whole at tier 1 loses to single at tier 2, but keeps its place against tier 1.
        if (pick < 0 || (single >= 0 && overlay_cache_index_entry(single)->tier > overlay_cache_index_entry(whole)->tier))
            pick = single;
        if (pick < 0)
            return 0;
        OverlayCacheEntry& e = *overlay_cache_index_entry(pick);
        if (e.load_failed || e.suppressed || module_loaded(e) || e.manifest_count <= 0)
            continue;
        overlay_image_warm_cancel(pick);
        s_last_file_found = 1;
        char path[OVERLAY_CACHE_PATH_BYTES];
        // The path is copied and the entry fetched again after the load, so nothing here relies on
        // e surviving load_one_dll.
        std::memcpy(path, e.path, sizeof path);
        const int n = load_one_dll(path, nullptr);
        // A duplicate (-1) is marked like a load that registered nothing (0), and the search goes
        // on.
        if (n <= 0)
            overlay_cache_index_entry(pick)->load_failed = 1;
        overlay_image_warm_release(pick);
        if (n > 0)
            return 1;
    }
    return 0;
}

// Returns the full count even when cap is smaller; a null out just asks for the count.
int overlay_lookup_regions(u32* out, int cap)
{
    for (int i = 0; out && i < s_nchecked && i < cap; ++i)
        out[i] = s_checked[i];
    return s_nchecked;
}

void overlay_lookup_forget_regions(void) { s_nchecked = 0; }
int overlay_lookup_last_file_found(void) { return s_last_file_found; }

void overlay_lookup_reset(void)
{
    // The slots are refilled on the next range lookup, not here.
    s_range_cache_ready = false;
    s_nchecked = 0;
    s_last_file_found = 0;
}
