// The guest RAM store that nothing on the bus but the executed-code pages needs to see,
// inline: the bus's own tests for its wrappers, the isolated cache and the store
// observers, shared with the bus (psx_memory.cpp), and the store itself for callers that
// keep their state in registers (the interpreter's runs). Owns nothing.
#pragma once

#include <cstring>

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/overlay/overlay.h"
#include "runtime/ports/sio_diag.h"
#include "runtime/snapshot/savestate.h"

extern u32* g_psx_mem_sr_ptr; // the CPU's status register, for the cache-isolation bit

PSX_FORCE_INLINE void psx_store_le(u8* p, u32 value, u32 size)
{
    if (size == 4) {
        std::memcpy(p, &value, 4);
    } else if (size == 2) {
        u16 v = (u16)value;
        std::memcpy(p, &v, 2);
    } else {
        *p = (u8)value;
    }
}

// No wrapper takes the store: no pending overlay cycles, render pass, lockstep or capture.
PSX_FORCE_INLINE bool psx_store_unwrapped(void)
{
    return !g_overlay_flush_pending_cycles && !g_psx_render_pass_active && g_ls_mode == 0 && !g_ds_recording;
}

PSX_FORCE_INLINE bool psx_device_or_host_store(void) { return g_dma_exec_depth > 0 || g_host_store_depth > 0; }

PSX_FORCE_INLINE bool psx_cache_isolated(void)
{
    return g_psx_mem_sr_ptr && (*g_psx_mem_sr_ptr & 0x10000u) && !psx_device_or_host_store();
}

// No trace and no device or host store: the store-wide half of the observers' tests.
PSX_FORCE_INLINE bool psx_ram_store_untraced(void)
{
    return !g_parity_trace_armed && !g_card_data_writes_armed && !psx_device_or_host_store();
}

// A store filter, the watched word or a kernel page at RAM offset off.
PSX_FORCE_INLINE bool psx_ram_offset_filtered(u32 off, u32 value, u32 size)
{
    if (size == 4 && (off <= 15 || off == 0x79D44u || (value == 0x2000u && g_debug_last_store_pc == 0x00001CE4u)))
        return true;
    return off <= 0xFFFFu;
}

PSX_FORCE_INLINE bool psx_ram_offset_in_text(u32 off) { return text_ref_image && off >= text_ref_lo && off < text_ref_hi; }

// No store filter or watched word, kernel page or text guard at RAM offset off.
PSX_FORCE_INLINE bool psx_ram_offset_unfiltered(u32 off, u32 value, u32 size)
{
    return !psx_ram_offset_filtered(off, value, size) && !psx_ram_offset_in_text(off);
}

PSX_FORCE_INLINE bool psx_page_bit(const u32* bitmap, u32 page) { return (bitmap[page >> 5] >> (page & 31)) & 1; }

// True when no observer can care about this store to RAM offset off, so the common
// store is a few tests.
PSX_FORCE_INLINE bool psx_ram_store_unobserved(u32 off, u32 value, u32 size)
{
    const u32 page = off >> 12;
    return psx_ram_offset_unfiltered(off, value, size) && psx_ram_store_untraced() &&
           !psx_page_bit(g_dirty_ram_exec_page_bitmap, page) && !psx_page_bit(overlay_watch_bitmap, page);
}

// The store-wide tests of the inline store, which change only with the bus's set-up: no
// wrapper, no last-store tracking, the cache not isolated, no trace.
PSX_FORCE_INLINE bool psx_ram_store_quick_open(void)
{
    return psx_store_unwrapped() && !g_psx_track_last_store && !psx_cache_isolated() && psx_ram_store_untraced();
}

// Whether a store of value (narrowed to size bytes) at addr is a plain RAM store that no
// observer but the executed-code pages needs, once psx_ram_store_quick_open() holds.
// psx_ram_store_quick_at makes it: psx_write_word/half/byte(addr, value) for such a
// store, with those pages' notes forgotten as the bus forgets them, true. Otherwise
// nothing is done.
PSX_FORCE_INLINE bool psx_ram_store_quick_ok(u32 addr, u32 value, u32 size)
{
    const u32 p = addr & 0x1FFFFFFFu;
    if (addr >= 0xC0000000u || p >= PSX_RAM_MAX)
        return false;
    const u32 off = p & g_psx_ram_mask;
    return psx_ram_offset_unfiltered(off, value, size) && !psx_page_bit(overlay_watch_bitmap, off >> 12);
}

PSX_FORCE_INLINE void psx_ram_store_quick_do(u32 off, u32 value, u32 size)
{
    if (psx_page_bit(g_dirty_ram_exec_page_bitmap, off >> 12))
        dirty_ram_forget_exec_page(off);
    g_guest_store_count++;
    psx_store_le(g_psx_ram + off, value, size);
}

PSX_FORCE_INLINE bool psx_ram_store_quick_at(u32 addr, u32 value, u32 size)
{
    if (!psx_ram_store_quick_ok(addr, value, size))
        return false;
    psx_ram_store_quick_do((addr & 0x1FFFFFFFu) & g_psx_ram_mask, value, size);
    return true;
}

// The rest of psx_ram_store_quick_text_at for a store to a page some hook needs, or to a
// filtered word: out of line, so that the inline test keeps nothing for it in registers.
bool psx_ram_store_quick_text_attention(u32 off, u32 value, u32 size);

// psx_ram_store_quick_at that also takes stores into the watched text, whose compare with
// the reference runs before the store as the bus runs it (translated code stores into its
// program's image, data included, all the time). The value is narrowed to the width.
PSX_FORCE_INLINE bool psx_ram_store_quick_text_at(u32 addr, u32 value, u32 size)
{
    const u32 p = addr & 0x1FFFFFFFu;
    if (addr >= 0xC0000000u || p >= PSX_RAM_MAX)
        return false;
    const u32 off = p & g_psx_ram_mask;
    // A chunk no hook needs (the kernel pages' always do) leaves only the word store filters.
    if (__builtin_expect(!psx_page_bit(g_store_attention_chunks, off >> TEXT_GUARD_CHUNK_SHIFT), 1) &&
        !(size == 4 && (off == 0x79D44u || (value == 0x2000u && g_debug_last_store_pc == 0x00001CE4u)))) {
        g_guest_store_count++;
        psx_store_le(g_psx_ram + off, value, size);
        return true;
    }
    return psx_ram_store_quick_text_attention(off, value, size);
}
