// The dispatcher loop: the only place that turns a guest address left in CPUState.pc into
// running code. The scheduler, exception delivery, system calls, BIOS event handlers,
// the changed-RAM dispatcher, overlays and mods enter guest code through psx_dispatch
// and psx_dispatch_call; both forward to the active BIOS backend, whose loop carries its
// image's memory layout (PsxDispatchLayout) and its sorted dispatch table.
#pragma once

#include "runtime/dispatch/psx_dispatch_tables.h"

// Memory layout of one BIOS image as the loop needs it (all physical addresses).
struct PsxDispatchLayout {
    u32 kernel_rom;      // kernel copy's source in ROM
    u32 kernel_size;     // bytes of that copy
    u32 kernel_ram_lo;   // where the copy runs; the table keys kernel code by these
    u32 kernel_ram_hi;   // exclusive
    u32 shell_rom;       // boot shell's source in ROM; the table keys shell code by these
    u32 shell_size;
    u32 shell_ram;       // where the shell copy runs (physical)
    u32 shell_run;       // its run address (virtual)
    const PsxBiosDispatchRow* table;
    u32 table_rows;
};

typedef int (*PsxBiosHleHook)(CPUState* cpu, u32 phys);

extern s32 g_psx_dispatch_depth;
extern s32 g_psx_call_bail;
extern u64 g_psx_bail_first;
extern u64 g_psx_bail_resolved;
extern u64 g_psx_bail_flattened;
extern u64 g_dispatch_static_hits;
extern u32 g_debug_current_func_addr;
extern PsxBiosHleHook g_psx_bios_hle_hook;

// Runs guest code from pc until it leaves 0 in pc.
void psx_dispatch(CPUState* cpu, u32 pc);
// Runs guest code from pc as a subroutine until it comes back to ret on the same stack.
void psx_dispatch_call(CPUState* cpu, u32 pc, u32 ret);

// The loop over a given layout; ret 0 is the plain mode.
void psx_dispatch_loop(const PsxDispatchLayout* layout, CPUState* cpu, u32 target, u32 ret);
// Bisection of a sorted dispatch table; null when no row has the key.
const PsxBiosDispatchRow* psx_dispatch_table_find(const PsxBiosDispatchRow* table, u32 rows, u32 key);

// The built-in backend's loop and entries.
extern const PsxDispatchLayout OpenBIOS_psx_dispatch_layout;
void psx_dispatch_impl(CPUState* cpu, u32 target, u32 ret);
void OpenBIOS_psx_dispatch(CPUState* cpu, u32 pc);
void OpenBIOS_psx_dispatch_call(CPUState* cpu, u32 pc, u32 ret);
