// Code-integrity tracking of guest RAM: which 4 KiB pages were written, a reference copy
// of the game text with modified and diverged marks, page generations for watched
// overlay code, and the verdicts on BIOS kernel routines copied into low RAM. The bus
// feeds the store hooks; the dispatcher and the changed-RAM dispatcher ask the
// questions. Everything here runs on the emulation thread.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct PsxCodeRange;
struct PsxKernelBody;
struct PsxKernelPatchRange;

enum : u32 {
    DIRTY_RAM_PAGES = 2048,            // 4 KiB pages of the 8 MiB RAM space
    DIRTY_RAM_PAGE_WORDS = 64,         // bitmap words of one bit per page
    DIRTY_RAM_WORD_BITS = 0x800000 / 4 / 32, // bitmap words of one bit per RAM word
};

extern u32 g_dirty_ram_code_gen;
extern u32 g_overlay_region_floor;
extern u32 g_text_image_lo;
extern u64 g_text_native_blocked;
extern u32 g_text_diverged_pages;
extern u64 g_text_exact_mismatches;
extern u32 g_dirty_ram_exec_page_bitmap[DIRTY_RAM_PAGE_WORDS];
extern u32 g_dirty_ram_exec_pc_bitmap[DIRTY_RAM_WORD_BITS];
// Advances whenever bits of the executed-pc bitmap are cleared (never 0), so a cache that
// saw a pc noted in this generation knows its bit is still set.
extern u32 g_dirty_ram_exec_pc_gen;
extern u32 g_dirty_ram_dispatch_pc_bitmap[DIRTY_RAM_WORD_BITS];
extern u32 g_dirty_ram_dispatch_seg_bitmap[3][DIRTY_RAM_WORD_BITS];
// Read inline by the bus to skip the store hooks when no page or range can care.
extern u32 overlay_watch_bitmap[DIRTY_RAM_PAGE_WORDS];
extern const u8* text_ref_image;
extern u32 text_ref_lo;
extern u32 text_ref_hi;
// The text's pages marked modified, and its 64-byte chunks found equal to the reference with
// nothing written since that could have changed them (a range over them needs no compare;
// chunks, not pages, so that data written beside code leaves the code's chunks verified).
enum : u32 { TEXT_GUARD_CHUNK_SHIFT = 6, TEXT_GUARD_CHUNK_WORDS = 0x800000 >> TEXT_GUARD_CHUNK_SHIFT >> 5 };
extern u32 g_text_modified_pages[DIRTY_RAM_PAGE_WORDS];
extern u32 g_text_verified_chunks[TEXT_GUARD_CHUNK_WORDS];
// The 64-byte chunks on which a RAM store may need one of the hooks below: every chunk of
// the kernel pages and of watched or executed pages, and the text's chunks where a store can
// still change a mark (on a page not yet marked modified, or found equal to the reference).
// Chunks, not pages, so that data stored beside verified code stays on the inline path. A
// chunk's bit also stands for the chunk after it, so that a store reaching into the next
// chunk finds it in its first one. A clear bit lets translated code store with one bit test;
// every change of the state behind a chunk sets its bit again before the change can matter
// to a store (store_attention_update).
extern u32 g_store_attention_chunks[TEXT_GUARD_CHUNK_WORDS];

// A store of width bytes at ram_offset in the text that can change no mark:
// stores into data kept in the image come in streams, and once the page is marked and the
// chunks are no longer trusted, their compare with the reference cannot change anything.
inline bool text_guard_write_settled(u32 ram_offset, u32 width)
{
    const auto bit = [](const u32* bm, u32 i) { return (bm[i >> 5] >> (i & 31)) & 1; };
    const u32 c0 = ram_offset >> TEXT_GUARD_CHUNK_SHIFT, c1 = (ram_offset + width - 1) >> TEXT_GUARD_CHUNK_SHIFT;
    return bit(g_text_modified_pages, ram_offset >> 12) && !bit(g_text_verified_chunks, c0) &&
           !bit(g_text_verified_chunks, c1);
}

// The attention bits of the chunks of pages first..last (and of the chunk before them) read
// again from the state they summarize, and all of them.
void store_attention_update(u32 first_page, u32 last_page);
void store_attention_rebuild(void);

// Questions of the dispatcher.
int dirty_ram_is_dirty(u32 addr);
int dirty_ram_text_native_ok(u32 phys);
int dirty_ram_text_native_ok_ranges_from(const PsxCodeRange* ranges, u32 count);
int dirty_ram_text_native_ok_ranges(const PsxCodeRange* ranges, u32 count);
// dirty_ram_text_native_ok_ranges_from for a caller that keeps the verdict in *kept: an
// intact verdict reached on the marks alone (no byte compared) is kept as the generation of
// the marks, the written pages and the layout they are read against, and stands, with
// nothing read, until one of them changes. 0 keeps nothing.
int dirty_ram_text_native_ok_ranges_kept(const PsxCodeRange* ranges, u32 count, u32* kept);

// Reference image of the game text.
void dirty_ram_register_text_image(u32 ram_offset, const u8* bytes, u32 size);
int dirty_ram_text_image_registered(void);
void dirty_ram_text_bless(u32 ram_offset, const u8* bytes, u32 length);
void dirty_ram_clear_image_baseline(void);
void dirty_ram_mark_executable_range(u32 ram_offset, u32 length);
// The same as dirty_ram_mark_executable_range(ram_offset + 4 i, 4) for each of the words.
void dirty_ram_mark_executable_words(u32 ram_offset, u32 words);

// Store hooks of the bus.
void dirty_ram_mark_kernel_write(u32 ram_offset);
void text_guard_note_write(u32 ram_offset, u32 value, u32 width);
void overlay_watch_note_write(u32 ram_offset, u32 width);
// A store into the page of ram_offset: when code on it ran, its executed-pc notes are
// forgotten and the notes' generation moves on.
void dirty_ram_forget_exec_page(u32 ram_offset);

// Watched overlay pages.
void overlay_watch_set_range(u32 ram_offset, u32 length);
void overlay_watch_clear_range(u32 ram_offset, u32 length);
u32 overlay_watch_pagegen_sum(u32 ram_offset, u32 length);
void overlay_watch_invalidate_after_ram_restore(void);
void dirty_ram_text_guard_resync_after_restore(void);

// Bitmap access for snapshots and diagnostics.
const u32* dirty_ram_get_bitmap(void);
u32 dirty_ram_get_bitmap_word(u32 index);
u32 dirty_ram_get_bitmap_word_count(void);
void dirty_ram_set_bitmap_words(const u32* words, u32 count);
void dirty_ram_reset_for_boot(void);
u32 dirty_ram_text_modified_bitmap_word(u32 index);
u32 dirty_ram_text_diverged_bitmap_word(u32 index);
u64 dirty_ram_text_native_blocked(void);
u32 dirty_ram_text_diverged_pages(void);

struct DirtyRamMismatch {
    u32 range_start;
    u32 range_length;
    u32 first_diff; // first differing address, or the range end
    u32 ram_byte;
    u32 ref_byte;
};
u64 dirty_ram_text_exact_mismatch_stats(DirtyRamMismatch* last);

// The interpreter marks a pc it executed (and so keeps per-word caches for its page).
static inline void dirty_ram_note_exec_pc(u32 ram_offset)
{
    g_dirty_ram_exec_pc_bitmap[ram_offset >> 7] |= 1u << ((ram_offset >> 2) & 31);
    g_dirty_ram_exec_page_bitmap[ram_offset >> 17] |= 1u << ((ram_offset >> 12) & 31);
    const u32 w = (ram_offset >> 12) * (4096 >> TEXT_GUARD_CHUNK_SHIFT >> 5); // the page's chunks
    g_store_attention_chunks[w] = g_store_attention_chunks[w + 1] = ~0u;
    if (w)
        g_store_attention_chunks[w - 1] |= 1u << 31; // the chunk before: a store reaching in
}

static inline int dirty_ram_exec_pc_known(u32 ram_offset)
{
    return (g_dirty_ram_exec_pc_bitmap[ram_offset >> 7] >> ((ram_offset >> 2) & 31)) & 1;
}

// Kernel blessing: BIOS kernel routines copied into RAM run natively while intact.
struct PsxKernelBlessStats {
    u32 body_count;
    u32 blessed;
    u32 refused;
    u64 native_hits;
    u64 verifies;
    u64 invalidations;
    u32 patch_range_count;
    u64 patch_skips;
};
int psx_kernel_bless_dispatchable(u32 entry);
void psx_kernel_bless_note_range(u32 ram_offset, u32 length);
void psx_kernel_bless_stats(PsxKernelBlessStats* out);
void psx_kernel_bless_resync_after_restore(void);
void psx_kernel_bless_reset_for_boot(void);
int psx_kernel_patch_cmp(const PsxKernelPatchRange* ranges, u32 count, const u8* ram, const u8* rom, u32 window_lo,
                         u32 rom_off, u32 start, u32 end, u64* skips);
int psx_kernel_patch_ends_at(const PsxKernelPatchRange* ranges, u32 count, u32 addr);
int psx_kernel_patch_range_ends_at(u32 addr);

// Used by the store hooks and the bless helpers (kernel bless state lives in its own file).
void psx_kernel_bless_note_store(u32 ram_offset);
void psx_kernel_bless_invalidate_window(u32 ram_offset, u32 length);
