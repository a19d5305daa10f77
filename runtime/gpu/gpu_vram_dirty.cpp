// VRAM dirty-row bookkeeping for the snapshot mirror (see gpu_vram_dirty.h). `s_all` 0 means a
// whole-VRAM event happened since the last clear, so every row counts as dirty whatever the
// mask says.
#include "runtime/gpu/gpu_vram_dirty.h"

#include <bit>

#include "runtime/core/util/psx_switches.h"

// Keeps one bit for each of the 512 VRAM rows, telling which were marked since the last clear. The
// range, rectangle and whole-VRAM marks set bits, the any and count queries read them, and a clear
// starts the next interval. While tracking is off those marks are dropped and both queries report
// everything dirty, so turning it on starts with every row set.
int g_psx_vram_dirty_tracking;
static u64 s_mask[8];
static u8 s_all;

static void set_every_row(void)
{
    for (u64& w : s_mask)
        w = ~0ull;
    s_all = 0;
}

void gpu_vram_dirty_set_tracking(int on)
{
    if (on) {
        set_every_row();
        g_psx_vram_dirty_tracking = 1;
    } else {
        for (u64& w : s_mask)
            w = 0;
        g_psx_vram_dirty_tracking = 0;
        s_all = 1;
    }
}

int gpu_vram_dirty_tracking(void) { return g_psx_vram_dirty_tracking; }

void gpu_vram_dirty_mark_row_impl(u32 row)
{
    // Rows wrap, so 513 lands on row 1; row 130 is bit 2 of word 2. Tracking is not tested here,
    // the callers below do that first.
    row &= 511;
    s_mask[row >> 6] |= 1ull << (row & 63);
}

void gpu_vram_dirty_mark_rows(u32 first, u32 count)
{
    if (count == 0 || !g_psx_vram_dirty_tracking)
        return;
    if (count >= 512) {
        set_every_row();
        return;
    }
    for (u32 i = 0; i < count; i++)
        gpu_vram_dirty_mark_row_impl(first + i);
}

void gpu_vram_dirty_mark_rect(int x, int y, int w, int h)
{
    (void)x;
    if (w <= 0 || h <= 0 || !g_psx_vram_dirty_tracking)
        return;
    if (h >= 512) {
        set_every_row();
        return;
    }
    for (int i = 0; i < h; i++)
        gpu_vram_dirty_mark_row_impl((u32)y + (u32)i);
}

void gpu_vram_dirty_mark_all(void)
{
    if (g_psx_vram_dirty_tracking)
        set_every_row();
}

void gpu_vram_dirty_clear(void)
{
    if (!g_psx_vram_dirty_tracking)
        return;
    for (u64& w : s_mask)
        w = 0;
    s_all = 1;
}

int gpu_vram_dirty_any(void)
{
    if (!g_psx_vram_dirty_tracking || !s_all)
        return 1;
    for (u64 w : s_mask)
        if (w)
            return 1;
    return 0;
}

u32 gpu_vram_dirty_row_count(void)
{
    if (!g_psx_vram_dirty_tracking || !s_all)
        return 512;
    u32 n = 0;
    for (u64 w : s_mask)
        n += (u32)std::popcount(w);
    return n;
}

// These are the live words, changed by later marks and clears; turning tracking off zeroes them
// although the queries then report all rows dirty.
const u64* gpu_vram_dirty_mask(void) { return s_mask; }

int gpu_vram_dirty_verify_enabled(void) { return psx_switch_on("PSX_NET_VRAM_DIRTY_VERIFY"); }
