// The dispatcher's per-entry questions of code-integrity tracking, inline: whether an
// address takes the changed-RAM path, and whether a kept verdict on a translation's ranges
// still stands. The dispatcher asks both on every guest call and return; the state is
// psx_code_integrity.cpp's, which answers everything past these tests.
#pragma once

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/util/psx_switches.h"

// The written-page bitmap (dirty_ram_get_bitmap).
extern u32 g_dirty_ram_written_pages[DIRTY_RAM_PAGE_WORDS];

// What a kept verdict was reached against besides the marks themselves (the reference's
// bounds change only with its registration, which forgets the verdicts), and the
// generation of the marks a kept verdict names.
struct DirtyRamVerdictLayout {
    const u8* image;
    u32 floor, image_lo, ram_size;
    int shell;
};
extern DirtyRamVerdictLayout g_dirty_ram_verdict_layout;
extern u32 g_dirty_ram_verdict_gen;

[[gnu::always_inline]] inline bool dirty_ram_page_dirty_inl(u32 p)
{
    if (p >= g_psx_ram_size)
        return false;
    if (psx_switch_on("PSX_FORCE_INTERP") && p > 0xFFFF)
        return true;
    if (psx_switch_on("PSX_SHELLWIN_INTERP") && p >= 0x30000u && p < 0x5B000u)
        return true;
    if (p >= g_overlay_region_floor || (p >= 0x10000u && p < g_text_image_lo))
        return true;
    return (g_dirty_ram_written_pages[p >> 17] >> ((p >> 12) & 31)) & 1;
}

// dirty_ram_is_dirty.
[[gnu::always_inline]] inline int dirty_ram_is_dirty_inl(u32 addr)
{
    const u32 p = addr & 0x1FFFFFFFu;
    return dirty_ram_page_dirty_inl(p < 0x800000u ? p & g_psx_ram_mask : p);
}

[[gnu::always_inline]] inline bool dirty_ram_verdict_layout_holds(const DirtyRamVerdictLayout& l)
{
    return l.image == text_ref_image && l.floor == g_overlay_region_floor && l.image_lo == g_text_image_lo &&
           l.ram_size == g_psx_ram_size && l.shell == psx_switch_on("PSX_SHELLWIN_INTERP");
}

// dirty_ram_text_native_ok_ranges_kept past a kept verdict that no longer stands.
int dirty_ram_text_native_ok_ranges_kept_again(const PsxCodeRange* ranges, u32 count, u32* kept);

// dirty_ram_text_native_ok_ranges_kept.
[[gnu::always_inline]] inline int dirty_ram_text_native_ok_ranges_kept_inl(const PsxCodeRange* ranges, u32 count,
                                                                           u32* kept)
{
    if (__builtin_expect(*kept == g_dirty_ram_verdict_gen && !psx_switch_on("PSX_FORCE_INTERP") &&
                             dirty_ram_verdict_layout_holds(g_dirty_ram_verdict_layout),
                         1))
        return 1;
    return dirty_ram_text_native_ok_ranges_kept_again(ranges, count, kept);
}
