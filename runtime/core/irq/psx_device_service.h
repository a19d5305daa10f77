// The device scheduler: devices keep their state as of the synced cycle and each can say
// how many cycles remain to its next event; when the clock reaches the service deadline
// they are stepped to the clock event by event, so every interrupt is raised at its exact
// cycle. Every device register access brings them up to the current cycle first.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

enum { PSX_SERVICE_MAX_AHEAD = 0x4000 };

typedef void (*PsxCycleSampleHook)(u64 cycle, u32 periods);
extern u32 psx_cycle_sample_period; // 0 = off
extern PsxCycleSampleHook psx_cycle_sample_hook;
extern int g_plp_cycle_diag;
extern u64 g_plp_svc_calls;

void psx_devices_service_to_now(void);
u32 psx_devices_recompute_deadline(void);
// After a register write to a device with events (counters, DMA, CD-ROM, SIO): the write may
// have made an event nearer than the deadline the access's own service set, so the deadline
// comes forward to it when that is sooner (it never moves back).
void psx_devices_register_written(void);
void psx_devices_mmio_sync(void);
// Something outside the device steps may have changed a device: the next step asks every
// device for its event distance again.
void psx_devices_forget_distance(void);
u32 psx_idle_cycles_to_next_observable_event(void);
u32 devices_cycles_to_next_idle_event(void);
void psx_cycles_watchdog_fire(void);
void psx_cycles_pc_sample_fire(void);

// The clock's boot and restore resets set these.
void psx_devices_set_synced_cycle(u64 cycle);
u64 psx_devices_synced_cycle(void);
void psx_devices_reset_sample_points(void);
