// Store filters: a few word stores made at known guest pcs of the retail SCPH-1001 BIOS
// and the game are dropped once the game has started, because they would clobber low
// RAM or re-arm a memory-card event the game already consumed. Each filter checks that
// the storing code is still the ROM's code. Also the ring that watches one RAM word.
#include "runtime/core/bus/psx_store_filters.h"

#include <cstring>

#include "host/host_shell.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/dispatch/psx_game_tables.h"

static const u32 kScph1001Crc = 0x37157331u;

static u32 ram_word(u32 off)
{
    u32 v;
    std::memcpy(&v, g_psx_ram + (off & g_psx_ram_mask), 4);
    return v;
}

static u32 rom_word(u32 off)
{
    u32 v;
    std::memcpy(&v, g_psx_bios_rom + (off & (PSX_BIOS_SIZE - 1)), 4);
    return v;
}

static bool code_intact(u32 ram_off, u32 rom_off) { return ram_word(ram_off) == rom_word(rom_off); }

static bool card_guard_enabled(void) { return psx_switch_on("PSX_QUAV_CARD_EVCB_PROTECT"); }

int psx_store_filter_drops(u32 off, u32 value)
{
    if (!fntrace_is_game_started())
        return 0;
    u32 pc = g_debug_last_store_pc;
    bool scph = psx_bios_image.crc32 == kScph1001Crc;
    if (off <= 15 && pc == 0x00000F00u && scph && code_intact(0xF00, 0x10A00))
        return 1;
    if (off == 0) {
        static const u32 kLowStorePcs[] = {0x80012434u, 0x800125ACu, 0xBFC04E90u,
                                           0xBFC04EF0u, 0xBFC05164u, 0xBFC0D634u};
        for (u32 s : kLowStorePcs)
            if (pc == s)
                return 1;
        if (scph) {
            static const u32 kSites[][3] = {{0x80056EB4u, 0x56EB4u, 0x3EEB4u},
                                            {0x800585E4u, 0x585E4u, 0x405E4u},
                                            {0x80058788u, 0x58788u, 0x40788u},
                                            {0x80059C50u, 0x59C50u, 0x41C50u}};
            for (const auto& s : kSites)
                if (pc == s[0] && code_intact(s[1], s[2]))
                    return 1;
        }
    }
    if (card_guard_enabled() && pc == 0x00001CE4u && scph && value == 0x2000u && code_intact(0x1CE4, 0x117E4) &&
        off >= 4 && off <= 0x7FFFF7u && ram_word(off - 4) == 0xF0000011u && ram_word(off) == 0x4000u &&
        ram_word(off + 8) == 0x2000u) {
        u32 next = ram_word(off + 4);
        if (next == 4 || next == 0x100 || next == 0x200 || next == 0x2000 || next == 0x8000)
            return 1;
    }
    return 0;
}

static PsxD44Note s_d44_ring[32];
static u64 s_d44_total;

void psx_store_watch_note(u32 off, u32 value)
{
    PsxD44Note& n = s_d44_ring[s_d44_total & 31];
    n.seq = s_d44_total;
    n.new_value = value;
    n.old_value = ram_word(off);
    n.pc = g_debug_last_store_pc;
    n.dma_depth = (u32)g_dma_exec_depth;
    n.dma_channel = (u32)g_dma_cur_ch;
    n.dma_madr = g_dma_cur_madr;
    n.dma_bcr = g_dma_cur_bcr;
    n.frame = (u32)s_frame_count;
    s_d44_total++;
}

const PsxD44Note* memory_get_d44_notes(u64* out_total)
{
    if (out_total)
        *out_total = s_d44_total;
    return s_d44_ring;
}
