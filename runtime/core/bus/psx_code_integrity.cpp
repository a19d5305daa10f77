// Written-page bitmap, game-text reference compare and overlay page generations (see
// psx_code_integrity.h). The bus calls the three store hooks on every RAM store, so the
// common case (a store above the kernel pages, outside the text, on a page neither
// executed by the interpreter nor watched) costs a few bit tests. Byte compares happen
// only for pages already marked. Owns every bitmap and counter of the tracking.
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_code_integrity_quick.h"

#include <cstring>

#include "runtime/dispatch/psx_dispatch_tables.h"
#include "runtime/overlay/overlay.h"

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/util/psx_switches.h"
#include "platform/plat_zero.h"

u32 g_dirty_ram_code_gen = 1;
u32 g_dirty_ram_exec_pc_gen = 1;
u32 g_overlay_region_floor = 0x98000;
u32 g_text_image_lo = 0x10000;
u64 g_text_native_blocked;
u32 g_text_diverged_pages;
u64 g_text_exact_mismatches;
u32 g_dirty_ram_exec_page_bitmap[DIRTY_RAM_PAGE_WORDS];
u32 g_dirty_ram_exec_pc_bitmap[DIRTY_RAM_WORD_BITS];
u32 g_dirty_ram_dispatch_pc_bitmap[DIRTY_RAM_WORD_BITS];
u32 g_dirty_ram_dispatch_seg_bitmap[3][DIRTY_RAM_WORD_BITS];
u32 overlay_watch_bitmap[DIRTY_RAM_PAGE_WORDS];
const u8* text_ref_image; // caller-owned reference copy of [text_ref_lo, text_ref_hi)
u32 text_ref_lo, text_ref_hi;
u32 g_text_modified_pages[DIRTY_RAM_PAGE_WORDS];
u32 g_text_verified_chunks[TEXT_GUARD_CHUNK_WORDS];
// The kernel pages' chunks (filled by a boot's rebuild; set here for a store before any).
u32 g_store_attention_chunks[TEXT_GUARD_CHUNK_WORDS] = {
    ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u,
    ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
u32 g_dirty_ram_written_pages[DIRTY_RAM_PAGE_WORDS];
u32 g_dirty_ram_verdict_gen = 1;
DirtyRamVerdictLayout g_dirty_ram_verdict_layout;

namespace {

constexpr u32 k_kernel_end = 0x10000;

u32 s_text_diverged[DIRTY_RAM_PAGE_WORDS];
u32 s_overlay_page_gen[DIRTY_RAM_PAGES];

DirtyRamMismatch s_last_mismatch;

bool force_interp() { return psx_switch_on("PSX_FORCE_INTERP"); }

bool shell_interp() { return psx_switch_on("PSX_SHELLWIN_INTERP"); }

// The marks or the written pages changed: no kept verdict stands.
void verdicts_forget() { g_dirty_ram_verdict_gen = g_dirty_ram_verdict_gen + 1 ? g_dirty_ram_verdict_gen + 1 : 1; }

bool bit_get(const u32* bm, u32 page) { return (bm[page >> 5] >> (page & 31)) & 1; }
void bit_set(u32* bm, u32 page) { bm[page >> 5] |= 1u << (page & 31); }
void bit_clear(u32* bm, u32 page) { bm[page >> 5] &= ~(1u << (page & 31)); }

u32 phys_of(u32 addr)
{
    const u32 p = addr & 0x1FFFFFFFu;
    return p < 0x800000u ? p & g_psx_ram_mask : p;
}

bool page_dirty(u32 p) { return dirty_ram_page_dirty_inl(p); }

bool ref_covers(u32 p) { return text_ref_image && p >= text_ref_lo && p < text_ref_hi; }

constexpr u32 k_chunk_words_per_page = (4096 >> TEXT_GUARD_CHUNK_SHIFT) / 32;
constexpr u32 k_chunks_per_word_shift = 5;

// The chunks of chunk-bitmap word w that need a hook themselves: all of a kernel, watched or
// executed page's; of the text's, those where a store can still change a mark. A text chunk
// of a page marked modified needs none unless it is trusted: every store into it is then
// settled (text_guard_write_settled).
u32 own_attention_word(u32 w)
{
    const u32 page = w / k_chunk_words_per_page;
    if (page >= DIRTY_RAM_PAGES)
        return 0;
    if ((page << 12) < k_kernel_end || bit_get(overlay_watch_bitmap, page) || bit_get(g_dirty_ram_exec_page_bitmap, page))
        return ~0u;
    if (!text_ref_image || text_ref_hi <= text_ref_lo)
        return 0;
    // The word's chunks that hold text bytes: chunks lo_c..hi_c.
    const u32 first = w << k_chunks_per_word_shift, last = first + 31;
    const u32 lo_c = text_ref_lo >> TEXT_GUARD_CHUNK_SHIFT, hi_c = (text_ref_hi - 1) >> TEXT_GUARD_CHUNK_SHIFT;
    if (last < lo_c || first > hi_c)
        return 0;
    const u32 from = lo_c > first ? lo_c - first : 0, to = hi_c < last ? hi_c - first : 31;
    const u32 text = u32(((u64(2) << to) - 1) >> from << from); // bits from..to
    return bit_get(g_text_modified_pages, page) ? text & g_text_verified_chunks[w] : text;
}

// A chunk's bit is its own need or the next chunk's (see g_store_attention_chunks).
u32 attention_word(u32 own, u32 next_own) { return own | own >> 1 | next_own << 31; }

// Marks text pages whose RAM differs from the reference (used after RAM was replaced).
void rescan_text_pages()
{
    verdicts_forget();
    std::memset(g_text_modified_pages, 0, sizeof g_text_modified_pages);
    std::memset(s_text_diverged, 0, sizeof s_text_diverged);
    std::memset(g_text_verified_chunks, 0, sizeof g_text_verified_chunks);
    g_text_diverged_pages = 0;
    if (text_ref_image) {
        const u32 hi = text_ref_hi < g_psx_ram_size ? text_ref_hi : g_psx_ram_size;
        for (u32 a = text_ref_lo; a < hi;) {
            const u32 page_end = (a | 0xFFF) + 1;
            const u32 end = page_end < hi ? page_end : hi;
            if (std::memcmp(g_psx_ram + a, text_ref_image + (a - text_ref_lo), end - a) != 0)
                bit_set(g_text_modified_pages, a >> 12);
            a = end;
        }
    }
    store_attention_rebuild();
}

void record_mismatch(const PsxCodeRange& r, u32 start)
{
    g_text_exact_mismatches++;
    u32 a = start;
    const u32 end = start + r.length;
    while (a < end && g_psx_ram[a] == text_ref_image[a - text_ref_lo])
        a++;
    s_last_mismatch.range_start = r.start;
    s_last_mismatch.range_length = r.length;
    s_last_mismatch.first_diff = a;
    s_last_mismatch.ram_byte = a < end ? g_psx_ram[a] : 0;
    s_last_mismatch.ref_byte = a < end ? text_ref_image[a - text_ref_lo] : 0;
}

bool equal_to_reference(u32 lo, u32 hi)
{
    return std::memcmp(g_psx_ram + lo, text_ref_image + (lo - text_ref_lo), hi - lo) == 0;
}

// Whether every chunk from c0 to c1 is verified, tested a bitmap word at a time (the
// dispatcher asks for every entry of a function whose page holds data too).
bool chunks_verified(u32 c0, u32 c1)
{
    for (u32 c = c0; c <= c1;) {
        const u32 w = c >> 5, hi = c1 >> 5 == w ? c1 & 31 : 31;
        const u32 mask = u32(((u64(2) << hi) - 1) >> (c & 31) << (c & 31)); // bits c & 31 to hi
        if ((g_text_verified_chunks[w] & mask) != mask)
            return false;
        c = (w + 1) << 5;
    }
    return true;
}

// One range of a translation: intact unless a marked page it touches differs. A range on a
// marked page is compared whole, chunk by chunk: a chunk found equal since it was last
// written is not compared again; one that differs somewhere is compared over the range's
// part of it, so the verdict is the whole range's compare.
bool range_intact(const PsxCodeRange& r, bool* compared)
{
    const u32 start = r.start & 0x1FFFFFFFu;
    if (r.length == 0 || start < text_ref_lo || start >= text_ref_hi || r.length > text_ref_hi - start)
        return false;
    const u32 end = start + r.length;
    bool marked = false;
    for (u32 page = start >> 12; page <= (end - 1) >> 12 && !marked; page++)
        marked = bit_get(g_text_modified_pages, page) || page_dirty(page << 12 > start ? page << 12 : start);
    if (!marked || chunks_verified(start >> TEXT_GUARD_CHUNK_SHIFT, (end - 1) >> TEXT_GUARD_CHUNK_SHIFT))
        return true;
    *compared = true;
    const u32 ref_hi = text_ref_hi < g_psx_ram_size ? text_ref_hi : g_psx_ram_size;
    for (u32 c = start >> TEXT_GUARD_CHUNK_SHIFT; c <= (end - 1) >> TEXT_GUARD_CHUNK_SHIFT; c++) {
        if (bit_get(g_text_verified_chunks, c))
            continue;
        const u32 lo = c << TEXT_GUARD_CHUNK_SHIFT > text_ref_lo ? c << TEXT_GUARD_CHUNK_SHIFT : text_ref_lo;
        const u32 hi = (c + 1) << TEXT_GUARD_CHUNK_SHIFT < ref_hi ? (c + 1) << TEXT_GUARD_CHUNK_SHIFT : ref_hi;
        if (equal_to_reference(lo, hi)) {
            bit_set(g_text_verified_chunks, c);
            bit_set(g_store_attention_chunks, c); // a store there may mark again
            if (c)
                bit_set(g_store_attention_chunks, c - 1);
            continue;
        }
        if (!equal_to_reference(lo > start ? lo : start, hi < end ? hi : end)) {
            record_mismatch(r, start);
            return false;
        }
    }
    return true;
}

void forget_verified(u32 ram_offset, u32 length)
{
    const u64 last = u64(ram_offset) + length - 1;
    const u32 end = last < g_psx_ram_size - 1 ? u32(last) : g_psx_ram_size - 1;
    for (u32 c = ram_offset >> TEXT_GUARD_CHUNK_SHIFT; c <= end >> TEXT_GUARD_CHUNK_SHIFT; c++)
        bit_clear(g_text_verified_chunks, c);
    verdicts_forget();
    store_attention_update(ram_offset >> 12, end >> 12);
}

} // namespace

void store_attention_update(u32 first_page, u32 last_page)
{
    if (first_page >= DIRTY_RAM_PAGES)
        return;
    if (last_page >= DIRTY_RAM_PAGES)
        last_page = DIRTY_RAM_PAGES - 1;
    // From the word before the pages' (its last chunk stands for their first) to their last.
    u32 w = first_page * k_chunk_words_per_page;
    const u32 end = (last_page + 1) * k_chunk_words_per_page;
    if (w)
        w--;
    u32 own = own_attention_word(w);
    for (; w < end; w++) {
        const u32 next = own_attention_word(w + 1);
        g_store_attention_chunks[w] = attention_word(own, next);
        own = next;
    }
}

void store_attention_rebuild(void) { store_attention_update(0, DIRTY_RAM_PAGES - 1); }

int dirty_ram_is_dirty(u32 addr) { return dirty_ram_is_dirty_inl(addr); }

int dirty_ram_text_native_ok(u32 phys)
{
    const u32 p = phys_of(phys);
    if (force_interp() && p > 0xFFFF)
        return 0;
    if (!ref_covers(p))
        return !page_dirty(p);
    const u32 page = p >> 12;
    if (bit_get(s_text_diverged, page)) {
        g_text_native_blocked++;
        return 0;
    }
    if (!bit_get(g_text_modified_pages, page) && !page_dirty(p))
        return 1;
    const u32 n = text_ref_hi - p < 256 ? text_ref_hi - p : 256;
    if (std::memcmp(g_psx_ram + p, text_ref_image + (p - text_ref_lo), n) == 0)
        return 1;
    bit_set(s_text_diverged, page);
    g_text_diverged_pages++;
    g_text_native_blocked++;
    return 0;
}

namespace {

// 1 when every range is intact, 2 when the marks alone said so, else 0.
int ranges_verdict(const PsxCodeRange* ranges, u32 count)
{
    if (!ranges || count == 0 || !text_ref_image || force_interp())
        return 0;
    bool compared = false;
    for (u32 i = 0; i < count; i++) {
        if (!range_intact(ranges[i], &compared)) {
            g_text_native_blocked++;
            return 0;
        }
    }
    return compared ? 1 : 2;
}

} // namespace

int dirty_ram_text_native_ok_ranges_from(const PsxCodeRange* ranges, u32 count) { return ranges_verdict(ranges, count) != 0; }

int dirty_ram_text_native_ok_ranges_kept_again(const PsxCodeRange* ranges, u32 count, u32* kept)
{
    if (!dirty_ram_verdict_layout_holds(g_dirty_ram_verdict_layout)) {
        g_dirty_ram_verdict_layout = {text_ref_image, g_overlay_region_floor, g_text_image_lo, g_psx_ram_size,
                                      shell_interp()};
        verdicts_forget();
    }
    const int v = ranges_verdict(ranges, count);
    *kept = v == 2 ? g_dirty_ram_verdict_gen : 0;
    return v != 0;
}

int dirty_ram_text_native_ok_ranges_kept(const PsxCodeRange* ranges, u32 count, u32* kept)
{
    return dirty_ram_text_native_ok_ranges_kept_inl(ranges, count, kept);
}

int dirty_ram_text_native_ok_ranges(const PsxCodeRange* ranges, u32 count)
{
    return dirty_ram_text_native_ok_ranges_from(ranges, count);
}

void dirty_ram_register_text_image(u32 ram_offset, const u8* bytes, u32 size)
{
    if (!bytes || size == 0 || ram_offset >= g_psx_ram_size)
        return;
    text_ref_image = bytes;
    text_ref_lo = ram_offset;
    const u32 room = g_psx_ram_size - ram_offset;
    text_ref_hi = ram_offset + (size < room ? size : room);
    std::memset(g_text_modified_pages, 0, sizeof g_text_modified_pages);
    std::memset(s_text_diverged, 0, sizeof s_text_diverged);
    std::memset(g_text_verified_chunks, 0, sizeof g_text_verified_chunks);
    g_text_native_blocked = 0;
    g_text_diverged_pages = 0;
    g_text_exact_mismatches = 0;
    s_last_mismatch = {};
    verdicts_forget();
    store_attention_rebuild();
}

int dirty_ram_text_image_registered(void) { return text_ref_image != nullptr; }

void dirty_ram_text_bless(u32 ram_offset, const u8* bytes, u32 length)
{
    if (!text_ref_image || !bytes || length == 0)
        return;
    const u64 end = u64(ram_offset) + length;
    const u32 lo = ram_offset > text_ref_lo ? ram_offset : text_ref_lo;
    const u32 hi = end < text_ref_hi ? u32(end) : text_ref_hi;
    if (lo >= hi)
        return;
    // The reference belongs to the caller of registration; blessing rewrites it in place.
    u8* ref = const_cast<u8*>(text_ref_image) + (lo - text_ref_lo);
    const u8* src = bytes + (lo - ram_offset);
    if (std::memcmp(ref, src, hi - lo) == 0)
        return;
    std::memcpy(ref, src, hi - lo);
    for (u32 page = lo >> 12; page <= (hi - 1) >> 12; page++)
        bit_clear(g_text_modified_pages, page);
    forget_verified(lo, hi - lo); // and the pages' attention
}

void dirty_ram_clear_image_baseline(void)
{
    if (g_overlay_region_floor <= k_kernel_end)
        return;
    const u32 lo = g_text_image_lo > k_kernel_end ? g_text_image_lo : k_kernel_end;
    const u32 hi = g_overlay_region_floor < g_psx_ram_size ? g_overlay_region_floor : g_psx_ram_size;
    for (u32 page = lo >> 12; (page << 12) < hi; page++)
        bit_clear(g_dirty_ram_written_pages, page);
    verdicts_forget();
}

void dirty_ram_mark_executable_range(u32 ram_offset, u32 length)
{
    if (length == 0 || ram_offset >= g_psx_ram_size)
        return;
    psx_kernel_bless_invalidate_window(ram_offset, length);
    const u64 last = u64(ram_offset) + length - 1;
    const u32 end = last < g_psx_ram_size - 1 ? u32(last) : g_psx_ram_size - 1;
    for (u32 page = ram_offset >> 12; page <= end >> 12; page++)
        bit_set(g_dirty_ram_written_pages, page);
    forget_verified(ram_offset, length); // and the kept verdicts
    g_dirty_ram_code_gen++;
}

void dirty_ram_mark_executable_words(u32 ram_offset, u32 words)
{
    if (words == 0 || ram_offset >= g_psx_ram_size)
        return;
    const u64 room = (u64(g_psx_ram_size) - ram_offset + 3) / 4; // the words that start inside
    const u32 inside = words < room ? words : u32(room);
    dirty_ram_mark_executable_range(ram_offset, 4 * inside); // one code generation
    g_dirty_ram_code_gen += inside - 1;                       // and one for each further word
}

void dirty_ram_mark_kernel_write(u32 ram_offset)
{
    if (ram_offset > 0xFFFF)
        return;
    if (ram_offset < g_psx_ram_size && !bit_get(g_dirty_ram_written_pages, ram_offset >> 12)) {
        bit_set(g_dirty_ram_written_pages, ram_offset >> 12);
        g_dirty_ram_code_gen++;
        verdicts_forget();
    }
    psx_kernel_bless_note_store(ram_offset);
}

void text_guard_note_write(u32 ram_offset, u32 value, u32 width)
{
    if (!text_ref_image || ram_offset < text_ref_lo || u64(ram_offset) + width > text_ref_hi)
        return;
    if (text_guard_write_settled(ram_offset, width))
        return;
    const u32 c0 = ram_offset >> TEXT_GUARD_CHUNK_SHIFT, c1 = (ram_offset + width - 1) >> TEXT_GUARD_CHUNK_SHIFT;
    u32 ref = 0; // the reference bytes, little-endian as the store's
    std::memcpy(&ref, text_ref_image + (ram_offset - text_ref_lo), width < 4 ? width : 4);
    const u32 mask = width >= 4 ? ~0u : (1u << (8 * width)) - 1;
    if (((ref ^ value) & mask) == 0)
        return;
    bit_set(g_text_modified_pages, ram_offset >> 12);
    bit_clear(g_text_verified_chunks, c0);
    bit_clear(g_text_verified_chunks, c1);
    verdicts_forget();
    store_attention_update(ram_offset >> 12, (ram_offset + width - 1) >> 12);
}

namespace {

// A page's 32 words of one of the pc maps, in eight sixteen-byte stores: guest stores into
// pages holding code come often, and the string instruction a memset becomes here starts
// slowly for so few bytes.
typedef u32 PageWords4 __attribute__((vector_size(16), aligned(4), may_alias));

inline void clear_page_words(u32* words)
{
    PageWords4* v = reinterpret_cast<PageWords4*>(words);
    const PageWords4 z{};
    v[0] = z, v[1] = z, v[2] = z, v[3] = z, v[4] = z, v[5] = z, v[6] = z, v[7] = z; // no loop to turn into a memset
}

} // namespace

void dirty_ram_forget_exec_page(u32 ram_offset)
{
    if (ram_offset >= g_psx_ram_size)
        return;
    const u32 page = ram_offset >> 12;
    if (!bit_get(g_dirty_ram_exec_page_bitmap, page))
        return;
    const u32 w = page * (4096 / 4 / 32);
    clear_page_words(&g_dirty_ram_exec_pc_bitmap[w]);
    clear_page_words(&g_dirty_ram_dispatch_pc_bitmap[w]);
    for (auto& plane : g_dirty_ram_dispatch_seg_bitmap)
        clear_page_words(&plane[w]);
    bit_clear(g_dirty_ram_exec_page_bitmap, page);
    store_attention_update(page, page);
    g_dirty_ram_exec_pc_gen = g_dirty_ram_exec_pc_gen + 1 ? g_dirty_ram_exec_pc_gen + 1 : 1;
}

void overlay_watch_note_write(u32 ram_offset, u32 width)
{
    if (ram_offset >= g_psx_ram_size)
        return;
    const u32 page = ram_offset >> 12;
    dirty_ram_forget_exec_page(ram_offset);
    if (bit_get(overlay_watch_bitmap, page)) {
        s_overlay_page_gen[page]++;
        overlay_loader_note_code_write();
        overlay_loader_active_write_check(ram_offset, width);
    }
}

namespace {

void watch_range(u32 ram_offset, u32 length, bool set)
{
    if (length == 0 || ram_offset >= g_psx_ram_size)
        return;
    const u64 last = u64(ram_offset) + length - 1;
    const u32 end = last < g_psx_ram_size - 1 ? u32(last) : g_psx_ram_size - 1;
    for (u32 page = ram_offset >> 12; page <= end >> 12; page++)
        set ? bit_set(overlay_watch_bitmap, page) : bit_clear(overlay_watch_bitmap, page);
    store_attention_update(ram_offset >> 12, end >> 12);
}

} // namespace

void overlay_watch_set_range(u32 ram_offset, u32 length) { watch_range(ram_offset, length, true); }
void overlay_watch_clear_range(u32 ram_offset, u32 length) { watch_range(ram_offset, length, false); }

u32 overlay_watch_pagegen_sum(u32 ram_offset, u32 length)
{
    if (length == 0 || ram_offset >= g_psx_ram_size)
        return 0;
    const u64 last = u64(ram_offset) + length - 1;
    const u32 end = last < g_psx_ram_size - 1 ? u32(last) : g_psx_ram_size - 1;
    u32 sum = 0;
    for (u32 page = ram_offset >> 12; page <= end >> 12; page++)
        sum += s_overlay_page_gen[page];
    return sum;
}

void dirty_ram_text_guard_resync_after_restore(void) { rescan_text_pages(); }

void overlay_watch_invalidate_after_ram_restore(void)
{
    for (u32& g : s_overlay_page_gen)
        g++;
    overlay_loader_note_code_write();
    rescan_text_pages();
    psx_kernel_bless_resync_after_restore();
    overlay_loader_resync_validation_after_restore();
}

const u32* dirty_ram_get_bitmap(void) { return g_dirty_ram_written_pages; }

u32 dirty_ram_get_bitmap_word(u32 index) { return index < DIRTY_RAM_PAGE_WORDS ? g_dirty_ram_written_pages[index] : 0; }

u32 dirty_ram_get_bitmap_word_count(void) { return (g_psx_ram_size / 4096 + 31) / 32; }

void dirty_ram_set_bitmap_words(const u32* words, u32 count)
{
    std::memset(g_dirty_ram_written_pages, 0, sizeof g_dirty_ram_written_pages);
    std::memset(g_text_verified_chunks, 0, sizeof g_text_verified_chunks);
    const u32 n = count < dirty_ram_get_bitmap_word_count() ? count : dirty_ram_get_bitmap_word_count();
    if (words)
        std::memcpy(g_dirty_ram_written_pages, words, n * sizeof(u32));
    g_dirty_ram_code_gen++;
    verdicts_forget();
    store_attention_rebuild();
}

void dirty_ram_reset_for_boot(void)
{
    std::memset(g_dirty_ram_written_pages, 0, sizeof g_dirty_ram_written_pages);
    std::memset(g_text_modified_pages, 0, sizeof g_text_modified_pages);
    std::memset(s_text_diverged, 0, sizeof s_text_diverged);
    std::memset(g_text_verified_chunks, 0, sizeof g_text_verified_chunks);
    std::memset(overlay_watch_bitmap, 0, sizeof overlay_watch_bitmap);
    std::memset(s_overlay_page_gen, 0, sizeof s_overlay_page_gen);
    std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
    // The word bitmaps are large and sparsely used: their pages go back to the kernel.
    plat_zero_block(g_dirty_ram_exec_pc_bitmap, sizeof g_dirty_ram_exec_pc_bitmap);
    g_dirty_ram_exec_pc_gen = g_dirty_ram_exec_pc_gen + 1 ? g_dirty_ram_exec_pc_gen + 1 : 1;
    plat_zero_block(g_dirty_ram_dispatch_pc_bitmap, sizeof g_dirty_ram_dispatch_pc_bitmap);
    plat_zero_block(g_dirty_ram_dispatch_seg_bitmap, sizeof g_dirty_ram_dispatch_seg_bitmap);
    g_text_diverged_pages = 0;
    g_dirty_ram_code_gen++;
    verdicts_forget();
    store_attention_rebuild();
}

u32 dirty_ram_text_modified_bitmap_word(u32 index)
{
    return index < DIRTY_RAM_PAGE_WORDS ? g_text_modified_pages[index] : 0;
}

u32 dirty_ram_text_diverged_bitmap_word(u32 index)
{
    return index < DIRTY_RAM_PAGE_WORDS ? s_text_diverged[index] : 0;
}

u64 dirty_ram_text_native_blocked(void) { return g_text_native_blocked; }
u32 dirty_ram_text_diverged_pages(void) { return g_text_diverged_pages; }

u64 dirty_ram_text_exact_mismatch_stats(DirtyRamMismatch* last)
{
    if (last)
        *last = s_last_mismatch;
    return g_text_exact_mismatches;
}
