// The dispatcher's single look-up of a game row: find the row whose translation may run
// and run it, with no second search between the verdict and the call. The changed-RAM
// dispatcher and the interpreter's hand-off enter game translations through these; the
// game table accessors (psx_game_tables.h) own the tables and the kept verdicts. Inline
// forms serve the changed-RAM dispatcher, which runs them for every game call and return.
#pragma once

#include "runtime/core/bios/psx_vsync_query_hle.h"
#include "runtime/core/bus/psx_code_integrity_quick.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_quick.h"
#include "runtime/dispatch/psx_dispatch_tables.h"
#include "runtime/dispatch/psx_game_tables.h"

// The row of a when its translation may run now (psx_game_text_native_ok's verdict), else null.
const PsxGameDispatchRow* psx_game_native_row(u32 a);
// Runs row, found for a by psx_game_native_row, as psx_dispatch_game_compiled would: the
// interrupt check at the entry, pc set to the row's resume point, the native entry counted.
void psx_game_run_row(CPUState* cpu, u32 a, const PsxGameDispatchRow* row);

// Each row's kept verdict on its ranges (dirty_ram_text_native_ok_ranges_kept), one word
// per row of the installed tables: a guest call's hand-off asks it, often twice, for the
// same few functions.
extern u32* g_psx_game_row_kept;
extern size_t g_psx_game_row_kept_count;

// The row of a in t, or null: one mask, one subtraction, one index load, one row load.
[[gnu::always_inline]] inline const PsxGameDispatchRow* psx_game_find_row_inl(const PsxGameTables* t, u32 a)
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

[[gnu::always_inline]] inline int psx_game_row_native_ok_inl(const PsxGameDispatchRow* row)
{
    if (!row || row->range_count == 0)
        return 0;
    const PsxCodeRange* ranges = &g_psx_game_active->ranges[row->first_range];
    const size_t i = size_t(row - g_psx_game_active->rows);
    if (i >= g_psx_game_row_kept_count) // a row past the count the tables give
        return dirty_ram_text_native_ok_ranges_from(ranges, row->range_count);
    return dirty_ram_text_native_ok_ranges_kept_inl(ranges, row->range_count, &g_psx_game_row_kept[i]);
}

// psx_game_native_row.
[[gnu::always_inline]] inline const PsxGameDispatchRow* psx_game_native_row_inl(u32 a)
{
    const PsxGameDispatchRow* row = psx_game_find_row_inl(g_psx_game_active, a);
    return psx_game_row_native_ok_inl(row) ? row : nullptr;
}

// psx_game_run_row.
[[gnu::always_inline]] inline void psx_game_run_row_inl(CPUState* cpu, u32 a, const PsxGameDispatchRow* row)
{
    if (!psx_irq_checked_at_inl(a)) // psx_check_interrupts_dispatch_entry, inline
        psx_check_interrupts_at(cpu, a);
    cpu->pc = row->resume_pc;
    const u8 path = psx_exec_enter_game();
    if (!psx_vsync_query_hle_try(cpu, a))
        row->fn(cpu);
    psx_exec_switch(path);
}
