// The game-text accessors (see psx_game_tables.h). Lookup is one mask, one subtraction,
// one index load and one row load; it runs on every game dispatch and on every
// fall-through between translations. Also owns the program-wide state that translations
// write: the continuation-passing marker, the last function entry and the store pc.
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/dispatch/psx_game_run.h"

#include <vector>

#include "runtime/core/bios/psx_vsync_query_hle.h"
#include "runtime/core/bus/psx_code_integrity_quick.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_quick.h"

s32 g_psx_cps_mode;
const PsxGameTables* g_psx_game_active;
u32 g_psx_last_fn_entry;
u32 g_debug_last_store_pc;

namespace {

// Each row's kept verdict on its ranges (dirty_ram_text_native_ok_ranges_kept): a guest
// call's hand-off asks it, often twice, for the same few functions.
std::vector<u32> s_row_kept;

// The row of a in t, or null: one mask, one subtraction, one index load, one row load.
[[gnu::always_inline]] inline const PsxGameDispatchRow* find_row(const PsxGameTables* t, u32 a)
{
    if (!t || (a & 3) != 0)
        return nullptr;
    const u32 off = (a & 0x1FFFFFFFu) - (t->text_first & 0x1FFFFFFFu);
    if (off > t->text_last - t->text_first)
        return nullptr;
    const u16 n = t->index[off / 4];
    if (n == 0)
        return nullptr;
    const PsxGameDispatchRow* row = &t->rows[n - 1];
    return row->pc == a ? row : nullptr;
}

[[gnu::always_inline]] inline int row_native_ok(const PsxGameDispatchRow* row)
{
    if (!row || row->range_count == 0)
        return 0;
    const PsxCodeRange* ranges = &g_psx_game_active->ranges[row->first_range];
    const size_t i = size_t(row - g_psx_game_active->rows);
    if (i >= s_row_kept.size()) // a row past the count the tables give
        return dirty_ram_text_native_ok_ranges_from(ranges, row->range_count);
    return dirty_ram_text_native_ok_ranges_kept_inl(ranges, row->range_count, &s_row_kept[i]);
}

} // namespace

const PsxGameTables* psx_game_tables_install(const PsxGameTables* tables)
{
    const PsxGameTables* old = g_psx_game_active;
    g_psx_game_active = tables;
    s_row_kept.assign(tables ? tables->row_count : 0, 0);
    return old;
}

const PsxGameTables* psx_game_tables_active(void) { return g_psx_game_active; }

const PsxGameDispatchRow* psx_game_row(u32 a) { return find_row(g_psx_game_active, a); }

int psx_game_address_in_text(u32 a) { return psx_game_address_in_text_inl(a); }

int psx_game_is_function_entry(u32 a) { return psx_game_row(a) != nullptr; }

int psx_game_text_native_ok(u32 a) { return row_native_ok(find_row(g_psx_game_active, a)); }

[[gnu::flatten]] const PsxGameDispatchRow* psx_game_native_row(u32 a)
{
    const PsxGameDispatchRow* row = find_row(g_psx_game_active, a);
    return row_native_ok(row) ? row : nullptr;
}

int psx_game_text_native_ok_full(u32 a)
{
    const PsxGameDispatchRow* row = psx_game_row(a);
    if (!row || row->range_count == 0)
        return 0;
    return dirty_ram_text_native_ok_ranges(&g_psx_game_active->ranges[row->first_range], row->range_count);
}

void psx_game_run_row(CPUState* cpu, u32 a, const PsxGameDispatchRow* row)
{
    if (!psx_irq_checked_at_inl(a)) // psx_check_interrupts_dispatch_entry, inline
        psx_check_interrupts_at(cpu, a);
    cpu->pc = row->resume_pc;
    const u8 path = psx_exec_enter_game();
    if (!psx_vsync_query_hle_try(cpu, a))
        row->fn(cpu);
    psx_exec_switch(path);
}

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
