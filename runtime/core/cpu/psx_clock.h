// The guest clock and its charging routines: the 64-bit cycle counter, the cycle batch
// that keeps translated code off the deadline test, the guest cycle scale, frozen time of
// render passes and uncharged stretches, and the lockstep replay clock. Translated code,
// the interpreter, the bus and the timing model charge through these; the hot ones also
// exist inline in runtime/core/cpu/cpu_timing_inline.h.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Clock state.
extern u64 psx_cycle_count;
extern u64 psx_next_service_cycle; // 0: service at the next check
extern int psx_in_device_service;
extern u32 g_psx_cyc_batch;
extern u32 g_psx_cyc_batch_limit; // 0: not yet computed
extern int g_psx_cyc_bb_defer;    // running translated functions; >0 charges only batch
extern u32* g_psx_cyc_local_acc;  // optional accumulator; nothing attaches one today
extern int g_event_step_conservative;
extern u64 g_psx_cycle_fast_limit; // never set non-zero today; cleared by services and freezes
extern int g_psx_guest_time_frozen;
extern int g_psx_render_pass_active;

// Guest cycle scale state read by the inline charges.
extern u32 g_psx_gcs_recip_q16; // 65536 / live scale; 0x10000 = scale 1
extern u32 g_psx_gcs_frac;      // carry of scaled charges (low 16 bits)
extern int g_psx_gcs_batch;     // batch profile: keep batching at a live scale above 1

// Charges.
void psx_cyc_charge(u32 n);         // batched
void psx_cpu_charge(u32 n);         // scaled, immediate
void psx_advance_cycles(u32 n);     // unscaled, immediate
void psx_cyc_batch_flush(void);     // folds the accumulator and the batch into the clock
void psx_advance_cycles_slow(u32 n); // exact path (replay, frozen, conservative)
u64 psx_get_cycle_count(void);      // clock + pending batch; no side effects

// Guest cycle scale.
typedef u32 (*PsxGcsRamReader)(u32 addr, u32 size);
void psx_guest_cycle_scale_set(u32 n);
void psx_guest_cycle_scale_set_gated(int gated);
void psx_mod_set_guest_cycle_scale_gate(int open);
u32 psx_guest_cycle_scale_gate_open(int open); // returns the new reciprocal
void psx_guest_cycle_scale_set_ram_reader(PsxGcsRamReader reader);
int psx_guest_cycle_scale_ram_gate_add(u32 addr, u32 size, u32 mask, u32 value);
void psx_guest_cycle_scale_ram_gate_clear(void);
void psx_guest_cycle_scale_vblank(void);
u32 psx_guest_cycle_scale(void);
u32 psx_mod_guest_cycle_scale(void);
u32 psx_guest_cycle_scale_config(void);
void psx_guest_cycle_scale_snapshot(u32 out[3]); // carry, gate open, predicates holding
void psx_guest_cycle_scale_restore(const u32 in[3]);

// Frozen time (render passes) and uncharged stretches (mod-run guest code).
struct PsxCycleFreezeState {
    u64 clock;
    u64 next_service;
    u64 fast_limit;
    u32 batch;
    u32 batch_limit;
    u32* local_acc;
    u32 local_acc_value;
    int in_service;
    int bb_defer;
    u32 gcs_frac;
    int gcs_gate_open;
    int gcs_ram_open;
};
typedef void (*PsxFreezeOverrunFn)(u64 limit);
int psx_cycle_freeze_begin(PsxCycleFreezeState* st, u64 limit, PsxFreezeOverrunFn overrun);
void psx_cycle_freeze_end(PsxCycleFreezeState* st);
int psx_cycle_uncharged_begin(PsxCycleFreezeState* st, u64 limit);
u64 psx_cycle_uncharged_counted(void);
int psx_cycle_uncharged_end(PsxCycleFreezeState* st);
// What a device service attempt does while time is frozen: push the deadline out and
// enforce the freeze limit (the device scheduler calls it instead of stepping devices).
void psx_cycle_freeze_service_attempt(void);

// Lockstep replay clock.
int psx_cycle_replay_begin(u64 recorded_cycle);
u64 psx_cycle_replay_end(void);

void psx_event_step_conservative_env_init(void);
void psx_cycles_reset_for_boot(void);
void psx_cycles_resync_after_restore(CPUState* cpu);
