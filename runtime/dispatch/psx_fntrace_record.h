// fntrace_record inline, for the dispatcher's loop, which calls it for every target: the
// tail write, the stack compare and the mod and text-translation notifications run here;
// the rest goes out of line only when one of its tests can find work.
#pragma once

#include "mods/runtime/mod_live.h"
#include "mods/runtime/text_xlate.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/snapshot/savestate.h"

inline bool fntrace_all_on(void) { return psx_switch_on("PSX_FNTRACE_ALL"); }

[[gnu::always_inline]] inline void fntrace_record_inl(CPUState* cpu, u32 pc)
{
    const u32 ra = cpu->gpr[31], sp = cpu->gpr[29];
    mod_runtime_on_dispatch(pc);
    g_disp_tail[g_disp_tail_seq++ % FNTRACE_TAIL] = {psx_exec_clock(), pc, ra, sp};
    if ((sp ^ g_fntrace_spdom_prev_sp) > 0xFFFF)
        fntrace_note_stack_region(pc, ra, sp);
    text_xlate_on_dispatch(cpu, pc);
    // Every test of the rare part at once; it makes them again one by one.
    if (__builtin_expect(g_parity_trace_armed | (g_psx_bail_flattened != g_fntrace_bail_seen) | fntrace_game_start_pending() |
                             ((pc & 0x1FFFFFC0u) == 0) | g_fntrace_arm_all | (g_fntrace_arm_count != 0) |
                             fntrace_all_on(),
                         0))
        fntrace_record_rare(cpu, pc, ra, sp);
}
