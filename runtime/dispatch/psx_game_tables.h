// Accessors over the game translation's tables: is an address game text, does it have a
// row, may its translation run, and running it. The game translation installs its tables
// at start-up (or a test installs the program it runs); without any, every accessor says
// no and all game addresses fall to the changed-RAM path.
#pragma once

#include "runtime/dispatch/psx_dispatch_tables.h"

extern s32 g_psx_cps_mode;
extern u32 g_psx_last_fn_entry;
extern u32 g_debug_last_store_pc;

// Makes these tables the game's; null removes them. Returns the previous ones.
const PsxGameTables* psx_game_tables_install(const PsxGameTables* tables);
const PsxGameTables* psx_game_tables_active(void);

int psx_game_address_in_text(u32 a);
// The installed tables (psx_game_tables_active) and psx_game_address_in_text inline, for
// the dispatcher's test on every target.
extern const PsxGameTables* g_psx_game_active;
inline int psx_game_address_in_text_inl(u32 a)
{
    const PsxGameTables* t = g_psx_game_active;
    return t && (a & 0x1FFFF800u) - t->area_lo < t->area_hi - t->area_lo;
}
int psx_game_is_function_entry(u32 a);
int psx_game_text_native_ok(u32 a);
int psx_game_text_native_ok_full(u32 a);
int psx_dispatch_game_compiled(CPUState* cpu, u32 a);
// The row of a, or null (only the KSEG0 form of an indexed word finds one).
const PsxGameDispatchRow* psx_game_row(u32 a);

void psx_cps_mark_bios_ctor(void);
void psx_cps_mark_game_ctor(void);
