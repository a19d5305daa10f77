// The render pass's RAM undo log: a shadow of RAM holding the logged pages' bytes at their
// own offsets, a bit per page and the list of pages in the order they were logged.
#include "runtime/core/bus/psx_ram_undo.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/bus/psx_memory.h"

namespace {

constexpr u32 k_page = 4096, k_pages = PSX_RAM_MAX / k_page;

u8* s_shadow;
u32 s_shadow_cap;
u32 s_bits[k_pages / 32];
u16 s_logged[k_pages];
u32 s_count, s_open_pages;
bool s_open;

} // namespace

int psx_ram_undo_open(void)
{
    if (s_open)
        psx_ram_undo_rollback();
    const u32 bytes = memory_get_ram_bytes();
    if (s_shadow_cap < bytes) {
        u8* grown = static_cast<u8*>(std::realloc(s_shadow, bytes));
        if (!grown)
            return 0;
        s_shadow = grown;
        s_shadow_cap = bytes;
    }
    s_open_pages = bytes / k_page;
    s_count = 0;
    s_open = true;
    return 1;
}

void psx_ram_undo_note(u32 off, u32 length)
{
    if (!s_open || !length)
        return;
    const u32 first = off / k_page;
    u32 last = (u64(off) + length - 1) / k_page;
    if (last >= s_open_pages)
        last = s_open_pages - 1;
    for (u32 page = first; page <= last; page++) {
        u32& word = s_bits[page >> 5];
        const u32 bit = 1u << (page & 31);
        if (word & bit)
            continue;
        word |= bit;
        s_logged[s_count++] = u16(page);
        std::memcpy(s_shadow + size_t(page) * k_page, g_psx_ram + size_t(page) * k_page, k_page);
    }
}

void psx_ram_undo_rollback(void)
{
    for (u32 i = 0; i < s_count; i++) {
        const u32 page = s_logged[i];
        std::memcpy(g_psx_ram + size_t(page) * k_page, s_shadow + size_t(page) * k_page, k_page);
        s_bits[page >> 5] &= ~(1u << (page & 31));
    }
    s_count = 0;
    s_open = false;
}

u32 psx_ram_undo_pages(void) { return s_count; }
