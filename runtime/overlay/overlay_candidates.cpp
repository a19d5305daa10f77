// The candidate table, its lookups and the validation rules (see overlay_candidates.h).
// Fixed static arrays: registration allocates nothing.
#include "runtime/overlay/overlay_candidates.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/overlay/overlay_lazy_index.h"
#include "runtime/overlay/overlay_page_links.h"

namespace {

constexpr u32 k_phys_mask = 0x1FFFFFFFu;
constexpr u32 k_segment_mask = 0xE0000000u;
constexpr u32 k_window = 0x800000u;
constexpr u32 k_pages = k_window >> 12;
constexpr u32 k_hash_mul = 31153u;

struct IndexSlot {
    u32 phys;
    s32 first;
};

OverlayCandidate s_cand[CAND_CAP];
int s_cand_n;
int s_cand_cap = CAND_CAP;
int s_valid_count;
u64 s_cand_overflow;
IndexSlot s_idx[OVERLAY_CAND_INDEX_SLOTS];
s32 s_range_page_head[k_pages];
s32 s_range_page_tail[k_pages];
OverlayPageLink s_range_links[OVERLAY_CAND_LINK_CAP];
int s_range_link_n;
const OverlayPageLists s_range_pages{s_range_page_head, s_range_page_tail, s_range_links, OVERLAY_CAND_LINK_CAP,
                                     &s_range_link_n};
int s_range_index_overflow;
u32 s_range_candidate_generation = 1;
bool s_pages_ready;

void pages_reset()
{
    std::fill(std::begin(s_range_page_head), std::end(s_range_page_head), -1);
    std::fill(std::begin(s_range_page_tail), std::end(s_range_page_tail), -1);
    s_range_link_n = 0;
    s_range_index_overflow = 0;
    s_pages_ready = true;
}

// The slot holding phys, or the empty slot where it belongs (-1: the index is full).
int slot_of(u32 phys)
{
    const u32 start = (phys * k_hash_mul) & (OVERLAY_CAND_INDEX_SLOTS - 1);
    for (u32 n = 0; n < OVERLAY_CAND_INDEX_SLOTS; ++n) {
        const u32 s = (start + n) & (OVERLAY_CAND_INDEX_SLOTS - 1);
        if (s_idx[s].phys == phys || s_idx[s].phys == 0)
            return int(s);
    }
    return -1;
}

u32 ram_word(u32 phys)
{
    u32 w;
    std::memcpy(&w, g_psx_ram + (phys & g_psx_ram_mask), sizeof w);
    return w;
}

bool inside_ram(u32 start, u32 len) { return (start & g_psx_ram_mask) + u64(len) <= g_psx_ram_size; }

bool is_transfer(u32 w)
{
    const u32 op = w >> 26;
    if (op == 0)
        return (w & 0x3F) == 8 || (w & 0x3F) == 9;
    if (op == 1) {
        const u32 rt = (w >> 16) & 31;
        return rt == 0 || rt == 1 || rt == 16 || rt == 17;
    }
    return op >= 2 && op <= 7;
}

// Words no module may compile: branch-likely, coprocessor branches, REGIMM of another rt.
bool is_refused(u32 w)
{
    const u32 op = w >> 26;
    if (op == 1)
        return !is_transfer(w);
    if (op >= 20 && op <= 23)
        return true;
    return op >= 16 && op <= 19 && ((w >> 21) & 31) == 8;
}

bool word_in_ranges(u32 addr, const u32* starts, const u32* lengths, int count)
{
    for (int r = 0; r < count; ++r) {
        const u32 s = starts[r] & k_phys_mask;
        if (addr >= s && u64(addr) + 4 <= u64(s) + lengths[r])
            return true;
    }
    return false;
}

bool validate(OverlayCandidate& c)
{
    u32 crc = 0;
    return overlay_ranges_crc(c.range_start, c.range_len, c.range_count, &crc) && crc == c.expected_crc &&
           ranges_delay_slots_hashed(c.range_start, c.range_len, c.range_count);
}

s32 page_sum_of(const OverlayCandidate& c) { return overlay_ranges_page_sum(c.range_start, c.range_len, c.range_count); }

OverlayCandStats s_stats;

} // namespace

s32 overlay_ranges_page_sum(const u32* starts, const u32* lengths, int count)
{
    u32 sum = 0;
    for (int r = 0; r < count; ++r) {
        const u32 s = starts[r] & k_phys_mask;
        if (s < k_window && lengths[r] && inside_ram(s, lengths[r]))
            sum += overlay_watch_pagegen_sum(s & g_psx_ram_mask, lengths[r]);
    }
    return s32(sum);
}

int overlay_ranges_crc(const u32* starts, const u32* lengths, int count, u32* crc)
{
    u32 v = 0xFFFFFFFFu;
    for (int r = 0; r < count; ++r) {
        const u32 s = starts[r] & k_phys_mask;
        if (s >= k_window || lengths[r] == 0 || !inside_ram(s, lengths[r]))
            return 0;
        v = crc32_update(v, g_psx_ram + (s & g_psx_ram_mask), lengths[r]);
    }
    if (crc)
        *crc = ~v;
    return 1;
}

int ranges_delay_slots_hashed(const u32* starts, const u32* lengths, int count)
{
    if (!starts || !lengths || count < 1 || count > OVERLAY_MANIFEST_MAX_RANGES)
        return 0;
    for (int r = 0; r < count; ++r) {
        const u32 s = starts[r] & k_phys_mask, len = lengths[r];
        if ((s & 3) || len < 4 || (len & 3) || s >= k_window || u64(s) + len > k_window || !inside_ram(s, len))
            return 0;
    }
    for (int r = 0; r < count; ++r) {
        const u32 s = starts[r] & k_phys_mask;
        for (u32 p = s; p < s + lengths[r]; p += 4) {
            const u32 w = ram_word(p);
            if (is_refused(w))
                return 0;
            if (!is_transfer(w))
                continue;
            const u32 slot = p + 4;
            if (slot > k_window - 4 || !word_in_ranges(slot, starts, lengths, count))
                return 0;
            const u32 d = ram_word(slot);
            if (is_transfer(d) || is_refused(d) || (d >> 26) == 1)
                return 0;
        }
    }
    return 1;
}

int overlay_entry_matches_ram(const OverlayManifestEntry* e)
{
    u32 crc = 0;
    return e && man_structurally_valid(e) && overlay_ranges_crc(e->range_start, e->range_len, e->range_count, &crc) &&
           crc == e->crc && ranges_delay_slots_hashed(e->range_start, e->range_len, e->range_count);
}

int cand_register(u32 phys_entry, OverlayNativeFn fn, const OverlayManifestEntry* e, int module_index, int tier)
{
    if (!s_pages_ready)
        pages_reset();
    if (s_cand_n >= s_cand_cap) {
        ++s_cand_overflow;
        return 0;
    }
    if (!e || !man_structurally_valid(e))
        return 0;
    const int id = s_cand_n;
    OverlayCandidate& c = s_cand[id];
    std::memset(&c, 0, sizeof c);
    c.entry = phys_entry & k_phys_mask;
    c.segment = e->entry & k_segment_mask;
    c.function = fn;
    c.module_index = module_index;
    c.tier = u8(tier);
    c.range_count = e->range_count;
    c.expected_crc = e->crc;
    c.next_alias = -1;
    for (int r = 0; r < c.range_count; ++r) {
        c.range_start[r] = e->range_start[r] & k_phys_mask;
        c.range_len[r] = e->range_len[r];
        if (inside_ram(c.range_start[r], c.range_len[r]))
            overlay_watch_set_range(c.range_start[r] & g_psx_ram_mask, c.range_len[r]);
    }
    c.page_sum = page_sum_of(c);
    c.state = validate(c) ? OVERLAY_CAND_VALID : OVERLAY_CAND_STALE;
    if (c.state == OVERLAY_CAND_VALID)
        ++s_valid_count;

    // The alias chain: higher tiers first, the newest first within a tier.
    const int slot = c.entry ? slot_of(c.entry) : -1; // key 0 marks an empty slot
    if (slot >= 0 && s_idx[slot].phys == 0) {
        s_idx[slot] = {c.entry, id};
    } else if (slot >= 0) {
        const int head = s_idx[slot].first;
        if (tier >= s_cand[head].tier) {
            c.next_alias = head;
            s_idx[slot].first = id;
        } else {
            int at = head;
            while (s_cand[at].next_alias >= 0 && s_cand[s_cand[at].next_alias].tier > tier)
                at = s_cand[at].next_alias;
            c.next_alias = s_cand[at].next_alias;
            s_cand[at].next_alias = id;
        }
    }
    s_cand_n = id + 1;

    overlay_exact_entry_set(c.entry);
    for (int r = 0; r < c.range_count && !s_range_index_overflow; ++r) {
        const u32 s = c.range_start[r];
        if (s >= k_window || c.range_len[r] == 0)
            continue;
        if (!overlay_page_lists_add(s_range_pages, id, s, c.range_len[r]))
            s_range_index_overflow = 1;
    }
    if (++s_range_candidate_generation == 0)
        s_range_candidate_generation = 1;
    return 1;
}

int overlay_cand_revalidate(int i)
{
    if (i < 0 || i >= s_cand_n)
        return -1;
    OverlayCandidate& c = s_cand[i];
    if (c.state == OVERLAY_CAND_BLACKLISTED)
        return c.state;
    const s32 sum = page_sum_of(c);
    if (sum == c.page_sum)
        return c.state;
    const bool was_valid = c.state == OVERLAY_CAND_VALID;
    c.page_sum = sum;
    c.state = validate(c) ? OVERLAY_CAND_VALID : OVERLAY_CAND_STALE;
    s_valid_count += int(c.state == OVERLAY_CAND_VALID) - int(was_valid);
    return c.state;
}

OverlayCandStats* overlay_cand_stats(void) { return &s_stats; }

int overlay_cand_usable(int i)
{
    if (i < 0 || i >= s_cand_n)
        return 0;
    OverlayCandidate& c = s_cand[i];
    if (c.state == OVERLAY_CAND_BLACKLISTED)
        return 0;
    const s32 sum = page_sum_of(c);
    if (sum == c.page_sum && c.state == OVERLAY_CAND_STALE)
        return 0;
    if (sum == c.page_sum && c.state == OVERLAY_CAND_VALID) {
        ++s_stats.gen_fastpath;
        return 1;
    }
    ++s_stats.rehashes;
    c.page_sum = sum;
    u32 crc = 0;
    const bool readable = overlay_ranges_crc(c.range_start, c.range_len, c.range_count, &crc) != 0;
    s_stats.last_crc = readable ? crc : 0;
    if (readable && crc == c.expected_crc && ranges_delay_slots_hashed(c.range_start, c.range_len, c.range_count)) {
        if (c.state != OVERLAY_CAND_VALID) {
            c.state = OVERLAY_CAND_VALID;
            ++s_valid_count;
            ++s_stats.revalidations;
        }
        return 1;
    }
    ++s_stats.rehash_miss;
    if (c.state == OVERLAY_CAND_VALID) {
        ++s_stats.invalidations;
        s_valid_count = std::max(0, s_valid_count - 1);
    }
    c.state = OVERLAY_CAND_STALE;
    ++s_stats.stale_blocked;
    return 0;
}

int overlay_cand_blacklist(int i)
{
    if (i < 0 || i >= s_cand_n || s_cand[i].state == OVERLAY_CAND_BLACKLISTED)
        return 0;
    if (s_cand[i].state == OVERLAY_CAND_VALID)
        s_valid_count = std::max(0, s_valid_count - 1);
    s_cand[i].state = OVERLAY_CAND_BLACKLISTED;
    return 1;
}

OverlayCandidate* overlay_cand_mut(int i) { return i >= 0 && i < s_cand_n ? &s_cand[i] : nullptr; }
u32 overlay_cand_range_generation(void) { return s_range_candidate_generation; }

int overlay_cand_page_first_link(u32 page)
{
    if (!s_pages_ready)
        pages_reset();
    return page < k_pages ? s_range_page_head[page] : -1;
}

void overlay_cand_page_link(int link, int* cand, int* next)
{
    const bool ok = link >= 0 && link < s_range_link_n;
    if (cand)
        *cand = ok ? s_range_links[link].item : -1;
    if (next)
        *next = ok ? s_range_links[link].next : -1;
}

int overlay_cand_count(void) { return s_cand_n; }
int overlay_cand_valid_count(void) { return s_valid_count; }
u64 overlay_cand_overflow(void) { return s_cand_overflow; }
void overlay_cand_add_overflow(u64 n) { s_cand_overflow += n; }
int overlay_cand_free(void) { return std::max(0, s_cand_cap - s_cand_n); }
void overlay_cand_set_capacity_for_tests(int cap) { s_cand_cap = std::clamp(cap, 0, int(CAND_CAP)); }
const OverlayCandidate* overlay_cand(int i) { return i >= 0 && i < s_cand_n ? &s_cand[i] : nullptr; }

int overlay_cand_first_at(u32 phys)
{
    phys &= k_phys_mask;
    if (phys == 0)
        return -1;
    const int slot = slot_of(phys);
    return slot >= 0 && s_idx[slot].phys == phys ? s_idx[slot].first : -1;
}

int overlay_cand_range_overflow(void) { return s_range_index_overflow; }

void overlay_cand_mark_exact_entries(void)
{
    for (int i = 0; i < s_cand_n; ++i)
        overlay_exact_entry_set(s_cand[i].entry);
}

void overlay_cand_resync_after_restore(void)
{
    for (int i = 0; i < s_cand_n; ++i)
        s_cand[i].page_sum = s32(u32(s_cand[i].page_sum) ^ 0x80000000u);
}

void overlay_cand_reset(void)
{
    s_cand_n = 0;
    s_valid_count = 0;
    s_cand_overflow = 0;
    s_cand_cap = CAND_CAP;
    s_stats = {};
    std::memset(s_idx, 0, sizeof s_idx);
    pages_reset();
}
