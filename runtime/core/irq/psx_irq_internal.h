// State that the interrupt controller's files share among themselves (the check, the
// controller and its diagnostics) and psx_irq_quick.h. Nothing else includes this.
#pragma once

#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/core/irq/psx_irq_gate.h"

struct PsxIrqCounters {
    u64 total_checks;
    u64 exception_entries_total;
    u64 exception_reentry_blocks;
    u64 g_irq_deliver_count;
    u64 g_vblank_deliver_count;
    u64 g_cdrom_deliver_count;
    u64 s_irq_path_eval;
    u64 s_need_defer, s_need_irq, s_skip_none, s_skip_sr, s_skip_cooldown, s_skip_nested;
    u64 g_nestgate_depth, g_nestgate_rfepend, g_nestgate_escreason, g_nestgate_iec;
    u64 g_exc_cycles_total, g_exc_exits_total;
    u64 g_exc_src_deliveries[12];
    u64 g_exc_src_cycles[12];
    u64 call_bail_anomalies;
};

struct PsxIrqLatches {
    u32 s_compiled_interrupt_resume_pc;
    u32 s_last_interrupt_check_pc;
    u64 s_last_interrupt_check_cycle; // all ones: none
    u32 s_defer_switch_from;
    u32 s_defer_switch_target;
    u64 post_exception_cooldown_until;
    u32 last_full_path_i_stat;
    u16 outcome_last; // irq_record_outcome.s_last
};

extern PsxIrqCounters g_irq_counters;
extern PsxIrqLatches g_irq_latches;
extern u32* s_cause_ptr;

// Delivery context record (one per delivery, in a ring of 4,096).
extern PsxIrqCtxRecord g_irqctx_ring[PSX_IRQCTX_RING];
extern u64 g_irqctx_seq;

// Shared helpers of the check and the controller.
void psx_irq_event_outcome(u16 outcome);
int psx_irq_exc_clear_resume_latch(void);
int psx_irq_same_thread_mode(void);
