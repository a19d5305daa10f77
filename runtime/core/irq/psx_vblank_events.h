// Guest-clock event sources of the interrupt controller: the vblank once per guest frame
// (which drives the whole host frame), the SPU sample event every 768 cycles while the
// guest has the SPU interrupt enabled, and the distance to the next interrupt-raising
// event over all devices. The device scheduler and the interrupt check drive them.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

enum { PSX_SPU_SAMPLE_CYCLES = 768 };

extern u32 cycles_since_vblank;
extern u32 last_sio_seq_seen;
extern u64 last_sio_progress_cycle;
extern u64 g_vblank_raise_count;

void interrupts_advance_cycles(u32 n);
void interrupts_service_scheduled_events(void);
u32 interrupts_cycles_to_vblank(void);
u32 interrupts_get_cycles_since_vblank(void);
void interrupts_set_cycles_since_vblank(u32 value);
void interrupts_reset_card_progress_origin(void);
void psx_set_midframe_audio_pump(void (*pump)(void));
u32 psx_spu_sample_event_cycles_to_next(void);
void psx_spu_sample_event_service(void);
u32 cycles_to_next_event(void);

// Interrupt-controller snapshot section: I_STAT, I_MASK, cycles since vblank.
u32 interrupts_snapshot_bytes(void);
void interrupts_snapshot_write(u8* out);
int interrupts_snapshot_read(const u8* data, u32 size);

struct PsxSpuSampleDiag {
    u64 deadline_queries, mode_rejects, pump_null_rejects, enabled_queries, ctrl_rejects;
    u32 last_query_phase, last_query_delta;
    u64 service_checks, enabled_services;
    u32 last_service_phase;
    u64 raw_boundaries, deferred_mismatches, service_pumps;
};
const PsxSpuSampleDiag* psx_spu_sample_diag(void);
