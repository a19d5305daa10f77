// The dispatcher loop (see psx_dispatch.h). Each pass offers the target to mods, to BIOS
// high-level emulation and to the trampoline decoder, routes game text and changed RAM
// to the changed-RAM dispatcher, then bisects the backend's sorted table; the
// translation it runs leaves the next address in pc. Calls and returns therefore never
// nest host frames; psx_dispatch_call ends when the guest comes back to its return
// address on the entry stack, and a callee that comes back on a foreign stack starts a
// call bail that unwinds to the matching activation. The loop owns the depth, the bail
// flag and the counters below; it is re-entrant and runs on the main thread only.
#include "runtime/dispatch/psx_dispatch.h"

#include "debug/debug_server.h"
#include "host/host_shell.h"
#include "mods/runtime/mod_runtime.h"
#include "runtime/core/bus/psx_code_integrity_quick.h"
#include "runtime/core/cpu/cpu_timing_inline.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_gate.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_bios_backend.h"
#include "runtime/dispatch/psx_draw_clamp.h"
#include "runtime/dispatch/psx_fntrace_record.h"
#include "runtime/dispatch/psx_game_tables.h"

s32 g_psx_dispatch_depth;
s32 g_psx_call_bail;
u64 g_psx_bail_first;
u64 g_psx_bail_resolved;
u64 g_psx_bail_flattened;
u64 g_dispatch_static_hits;
u32 g_debug_current_func_addr;
PsxBiosHleHook g_psx_bios_hle_hook;

namespace {

constexpr u32 k_phys_mask = 0x1FFFFFFFu;
constexpr u32 k_reg_t0 = 8;
constexpr u32 k_reg_sp = 29;
constexpr u32 k_reg_ra = 31;

u32 s_find_hint; // the row or gap psx_dispatch_table_find ended at last

bool in_range(u32 v, u32 lo, u32 size) { return v - lo < size; }

bool in_scratchpad(u32 v) { return (v & 0xFFFFFC00u) == 0x1F800000u; }

// One trampoline instruction's cost: its fetch and its cycle step.
void charge_trampoline_insn(CPUState* cpu, u32 addr, u32 mask)
{
    psx_icache_fetch(cpu, addr);
    psx_cyc_step_inl(cpu, mask);
}

// The BIOS call vectors at 0xA0, 0xB0 and 0xC0 hold a short jump through t0; decoding it
// here spares a translation of RAM code that every BIOS call passes. 1 when resolved.
int resolve_trampoline(CPUState* cpu, u32 target, u32 phys)
{
    if (phys != 0xA0 && phys != 0xB0 && phys != 0xC0)
        return 0;
    const u32 w0 = cpu->read_word(phys), w1 = cpu->read_word(phys + 4);
    const u32 w2 = cpu->read_word(phys + 8), w3 = cpu->read_word(phys + 12);
    u32 dest;
    if ((w0 & 0xFFFF0000u) == 0x3C080000u && (w1 & 0xFFFF0000u) == 0x25080000u && w2 == 0x01000008u &&
        w3 == 0) {
        dest = (w0 << 16) + u32(s32(s16(w1 & 0xFFFF)));
        charge_trampoline_insn(cpu, target, 0x100);
        charge_trampoline_insn(cpu, target | 4, 0x100);
        charge_trampoline_insn(cpu, target | 8, 0x101);
        charge_trampoline_insn(cpu, target | 12, 0x001);
    } else if ((w0 & 0xFFFF0000u) == 0x24080000u && w1 == 0x01000008u && w2 == 0 && w3 == 0) {
        dest = u32(s32(s16(w0 & 0xFFFF)));
        charge_trampoline_insn(cpu, target, 0x101);
        charge_trampoline_insn(cpu, target | 4, 0x101);
        charge_trampoline_insn(cpu, target | 8, 0x001);
    } else {
        return 0;
    }
    cpu->gpr[k_reg_t0] = dest;
    cpu->pc = dest;
    return 1;
}

// Game text, changed game text and (once the game runs) the shell's RAM go to the
// changed-RAM dispatcher before any table search.
int route_changed_ram(const PsxDispatchLayout* lay, CPUState* cpu, u32 target, u32 phys, u32 ret)
{
    const int started = g_fntrace_game_started; // fntrace_is_game_started
    const bool in_shell = in_range(phys, lay->shell_ram, lay->shell_size);
    const bool in_text = psx_game_address_in_text_inl(target);
    const bool shell_game_ok = in_shell && in_text && dirty_ram_text_native_ok(phys);
    if ((in_shell && started) || shell_game_ok || (in_text && dirty_ram_is_dirty_inl(phys)))
        return dirty_ram_dispatch(cpu, target, ret);
    return 0;
}

u32 dispatch_key(const PsxDispatchLayout* lay, u32 phys)
{
    u32 key = phys < 0x800000u ? phys & g_psx_ram_mask : phys;
    if (in_range(key, lay->kernel_rom, lay->kernel_size))
        key = key - lay->kernel_rom + lay->kernel_ram_lo;
    else if (in_range(key, lay->shell_ram, lay->shell_size))
        key = key - lay->shell_ram + lay->shell_rom;
    return key;
}

// Table search and the call of the row found; a miss (or a kernel body no longer
// intact) goes to the changed-RAM dispatcher and then to the last resort.
void run_from_table(const PsxDispatchLayout* lay, CPUState* cpu, u32 target, u32 key, u32 ret)
{
    const PsxBiosDispatchRow* row = psx_dispatch_table_find(lay->table, lay->table_rows, key);
    u32 canonical = 0;
    if (row && key >= lay->kernel_ram_lo && key < lay->kernel_ram_hi) {
        if (!psx_kernel_bless_dispatchable(key))
            row = nullptr;
        else
            canonical = key;
    } else if (row) {
        if (in_range(key, lay->shell_rom, lay->shell_size))
            canonical = key - lay->shell_rom + lay->shell_run;
        else if ((key & 0x1FF80000u) == 0x1FC00000u)
            canonical = key | 0xA0000000u;
    }
    if (!row) {
        if (!dirty_ram_dispatch(cpu, target, ret))
            psx_unknown_dispatch(cpu, target, key);
        return;
    }
    g_debug_current_func_addr = key;
    debug_server_trace_dispatch(key);
    if (canonical != 0 && (canonical ^ target) >= 0x20000000u)
        psx_segment_miss_record_kind(target, canonical, cpu->gpr[k_reg_ra], cpu->gpr[k_reg_sp],
                                     s_frame_count, 1);
    const u8 path = psx_exec_switch(PSX_EXEC_NATIVE);
    row->fn(cpu);
    psx_exec_switch(path);
    g_dispatch_static_hits++;
}

// Runs one target through every route; pc holds the continuation afterwards.
void dispatch_one(const PsxDispatchLayout* lay, CPUState* cpu, u32 target, u32 ret)
{
    const u32 phys = target & k_phys_mask;
    psx_exec_note_dispatch(target);
    fntrace_record_inl(cpu, target);
    g_psx_last_block = target;
    cpu->pc = 0;
    if (g_psx_mod_guest_functions != 0 && psx_mod_dispatch_guest_function(cpu, target))
        return;
    if (g_psx_bios_hle_hook && g_psx_bios_hle_hook(cpu, phys)) {
        cpu->pc = cpu->gpr[k_reg_ra];
        return;
    }
    if (resolve_trampoline(cpu, target, phys))
        return;
    if (route_changed_ram(lay, cpu, target, phys, ret))
        return;
    run_from_table(lay, cpu, target, dispatch_key(lay, phys), ret);
}

enum class Next { Continue, PlainExit, CallExit, Return };

// A bail not resolved here goes outwards, or is dropped at the outermost activation.
Next pass_bail_on(CPUState* cpu, s32 outer_depth)
{
    if (outer_depth != 0)
        return Next::Return;
    g_psx_call_bail = 0;
    g_psx_bail_flattened++;
    return Next::Continue;
}

// With a bail pending: the activation whose return address and stack match ends it.
Next follow_bail(CPUState* cpu, u32 ret, u32 entry_sp, s32 outer_depth)
{
    if (ret != 0 && cpu->pc == ret && cpu->gpr[k_reg_sp] == entry_sp) {
        g_psx_call_bail = 0;
        g_psx_bail_resolved++;
        cpu->pc = 0;
        return Next::CallExit;
    }
    return pass_bail_on(cpu, outer_depth);
}

Next start_bail(CPUState* cpu, s32 outer_depth)
{
    g_psx_bail_first++;
    g_psx_call_bail = 1;
    cpu->pc = cpu->gpr[k_reg_ra];
    return pass_bail_on(cpu, outer_depth);
}

Next decide(CPUState* cpu, u32 ret, u32 entry_sp, s32 outer_depth, u32* target)
{
    if (g_psx_call_bail) {
        Next n = follow_bail(cpu, ret, entry_sp, outer_depth);
        *target = cpu->pc;
        return n;
    }
    const u32 next = cpu->pc;
    const u32 sp = cpu->gpr[k_reg_sp];
    if (next == 0) {
        if (ret == 0)
            return Next::PlainExit;
        if (sp == entry_sp && cpu->gpr[k_reg_ra] == ret)
            return Next::CallExit;
        Next n = start_bail(cpu, outer_depth);
        *target = cpu->pc;
        return n;
    }
    if (next != ret) {
        *target = next;
        return Next::Continue;
    }
    const bool one_in_scratch = in_scratchpad(entry_sp) != in_scratchpad(sp);
    if (sp == entry_sp || (cpu->gpr[k_reg_ra] == ret && one_in_scratch)) {
        cpu->pc = 0;
        return Next::CallExit;
    }
    *target = ret;
    return Next::Continue;
}

} // namespace

const PsxBiosDispatchRow* psx_dispatch_table_find(const PsxBiosDispatchRow* table, u32 rows, u32 key)
{
    // Where the last search ended, tried first: every call and return between game
    // functions falls into the one gap between the kernel's and the ROM's keys. In a sorted
    // table of unique keys, a row with the key or neighbours on either side of it give the
    // answer the bisection would give.
    const u32 h = s_find_hint;
    if (table && h <= rows) {
        if (h < rows && table[h].key == key)
            return &table[h];
        if ((h == 0 || table[h - 1].key < key) && (h == rows || table[h].key > key))
            return nullptr;
    }
    s32 low = 0, high = s32(rows) - 1;
    while (low <= high) {
        const s32 mid = (low + high) / 2;
        const u32 k = table[mid].key;
        if (k > key) {
            high = mid - 1;
        } else if (k < key) {
            low = mid + 1;
        } else {
            s_find_hint = u32(mid);
            return &table[mid];
        }
    }
    s_find_hint = u32(low); // the gap the key would sit in
    return nullptr;
}

void psx_dispatch_loop(const PsxDispatchLayout* lay, CPUState* cpu, u32 target, u32 ret)
{
    const s32 outer_depth = g_psx_dispatch_depth++;
    const u32 entry_sp = cpu->gpr[k_reg_sp];
    for (;;) {
        dispatch_one(lay, cpu, target, ret);
        if (__builtin_expect(g_rfe_escape_pending != 0, 0)) // psx_rfe_escape_check's own first test
            psx_rfe_escape_check(cpu);
        switch (decide(cpu, ret, entry_sp, outer_depth, &target)) {
        case Next::Continue:
            continue;
        case Next::Return:
            g_psx_dispatch_depth--;
            return;
        case Next::PlainExit:
            g_psx_dispatch_depth--;
            if (outer_depth == 0)
                psx_check_interrupts(cpu);
            return;
        case Next::CallExit:
            g_psx_dispatch_depth--;
            if (outer_depth == 0) {
                psx_check_interrupts_at(cpu, ret);
                if (cpu->pc == ret)
                    cpu->pc = 0;
            }
            return;
        }
    }
}

void psx_dispatch(CPUState* cpu, u32 pc)
{
    const PsxBiosBackend* b = psx_bios_active;
    if (b && b->dispatch)
        b->dispatch(cpu, pc);
}

void psx_dispatch_call(CPUState* cpu, u32 pc, u32 ret)
{
    const PsxBiosBackend* b = psx_bios_active;
    if (b && b->dispatch_call)
        b->dispatch_call(cpu, pc, ret);
}
