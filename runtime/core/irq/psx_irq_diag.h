// Companions of exception delivery: the per-delivery context ring and the counters that
// save states, rollback, the freeze watchdog and the debug server read, the plugin
// host-call depth, and the test that a resume point is safe for a machine snapshot
// (never inside a plugin hook, a plugin's host call, a handler or a nested dispatch).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// One interrupt delivery: its entry (cycle, frame, controller and CPU state, the candidate
// pc) and its exit (pc, reason, registers at exit and as saved), in a ring by sequence number.
struct PsxIrqCtxRecord {
    u64 seq;
    u64 cycle_entry;
    u32 frame;
    u32 i_stat, i_mask, sr;
    u32 game_word;
    u32 cdrom_dma_active, vblank_pending, dma_exec_depth;
    u32 candidate_pc, epc;
    u32 exit_pc, exit_reason, same_thread, restored;
    u32 v0_exit, v0_saved, v1_exit, v1_saved, ra_exit, ra_saved;
    u32 longjmp_restores, sp_entry, pump_site, zero;
    u64 cycle_exit;
};

enum { PSX_IRQCTX_RING = 4096 };
// The delivery ring (record n in slot n mod PSX_IRQCTX_RING) and the deliveries recorded.
const PsxIrqCtxRecord* psx_irqctx_ring_get(u64* total);
// Exception exits and the guest cycles spent in handlers, overall and per delivery source
// (vblank, gpu, cdrom, dma, tmr0-2, sio0, sio1, spu, lightpen, sw).
void psx_irq_exception_totals(u64* exits, u64* cycles, u64 src_deliveries[12], u64 src_cycles[12]);
// The exception nesting gate's counters: depth, pending returns, escape reason, enable count.
void psx_irq_nestgate_counts(u64* depth, u64* rfepend, u64* escreason, u64* iec);

void psx_snapshot_host_call_begin(void);
void psx_snapshot_host_call_end(void);
void psx_snapshot_host_call_reset(void);
s32 psx_snapshot_host_call_depth(void);
void psx_snapshot_host_call_restore(s32 depth);

void psx_get_freeze_diag(u64* total_checks, s32* dispatch_count, int* in_exception, u64* cooldown_left,
                         u64* exception_entries, u64* reentry_blocks);
void psx_interrupt_delivery_diag(u64* need_defer, u64* need_irq, u64* skip_none, u64* skip_sr, u64* skip_cooldown,
                                 u64* skip_nested);
void psx_interrupt_check_path_diag(u64* entries, u64* fast_sr, u64* fast_none, u64* total_checks, u64* evaluations,
                                   u64* deliveries);
// Interrupts delivered (all, and vblank), and call bails the delivery found set (anomalies).
void psx_irq_delivery_counts(u64* irq_deliveries, u64* vblank_deliveries, u64* call_bail_anomalies);
u64 psx_irq_cdrom_deliveries(void); // CD-ROM interrupts delivered
void interrupts_log_last_vblank_irqctx(const char* tag);
u64 interrupts_cosim_hash(u64 seed);
void interrupts_cosim_dump(u32* cycles_since_vblank, int* in_exception);

u32 psx_irq_resume_context_snapshot_site(void);
u32 psx_irq_resume_context_snapshot_pc(void);
int psx_irq_resume_context_snapshot_safe_at(u32 pc);
int psx_irq_resume_context_snapshot_safe(void);

// Filled by the delivery: the entry half (returns the record) and the exit half.
PsxIrqCtxRecord* psx_irqctx_begin(CPUState* cpu);
void psx_irqctx_end(PsxIrqCtxRecord* rec, CPUState* cpu, u32 reason, u32 same_thread, u32 restored,
                    const u32* saved_gpr);
