// The game-text accessors (see psx_game_tables.h). Lookup is one mask, one subtraction,
// one index load and one row load; it runs on every game dispatch and on every
// fall-through between translations. Also owns the program-wide state that translations
// write: the continuation-passing marker, the last function entry and the store pc.
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/dispatch/psx_game_run.h"

#include <vector>

s32 g_psx_cps_mode;
const PsxGameTables* g_psx_game_active;
u32 g_psx_last_fn_entry;
u32 g_debug_last_store_pc;

u32* g_psx_game_row_kept;
size_t g_psx_game_row_kept_count;

namespace {

std::vector<u32> s_row_kept; // g_psx_game_row_kept's storage

} // namespace

const PsxGameTables* psx_game_tables_install(const PsxGameTables* tables)
{
    const PsxGameTables* old = g_psx_game_active;
    g_psx_game_active = tables;
    s_row_kept.assign(tables ? tables->row_count : 0, 0);
    g_psx_game_row_kept = s_row_kept.data();
    g_psx_game_row_kept_count = s_row_kept.size();
    return old;
}

const PsxGameTables* psx_game_tables_active(void) { return g_psx_game_active; }

const PsxGameDispatchRow* psx_game_row(u32 a) { return psx_game_find_row_inl(g_psx_game_active, a); }

int psx_game_address_in_text(u32 a) { return psx_game_address_in_text_inl(a); }

int psx_game_is_function_entry(u32 a) { return psx_game_row(a) != nullptr; }

int psx_game_text_native_ok(u32 a) { return psx_game_row_native_ok_inl(psx_game_find_row_inl(g_psx_game_active, a)); }

const PsxGameDispatchRow* psx_game_native_row(u32 a) { return psx_game_native_row_inl(a); }

int psx_game_text_native_ok_full(u32 a)
{
    const PsxGameDispatchRow* row = psx_game_row(a);
    if (!row || row->range_count == 0)
        return 0;
    return dirty_ram_text_native_ok_ranges(&g_psx_game_active->ranges[row->first_range], row->range_count);
}

void psx_game_run_row(CPUState* cpu, u32 a, const PsxGameDispatchRow* row) { psx_game_run_row_inl(cpu, a, row); }

int psx_dispatch_game_compiled(CPUState* cpu, u32 a)
{
    const PsxGameDispatchRow* row = psx_game_native_row(a);
    if (!row)
        return 0;
    psx_game_run_row(cpu, a, row);
    return 1;
}

void psx_cps_mark_bios_ctor(void) { g_psx_cps_mode = 1; }
void psx_cps_mark_game_ctor(void) { g_psx_cps_mode = 1; }
