// The three root counters (guest 0x1F801100-0x1F80112F), advanced lazily on the guest
// clock by the device scheduler, which also asks how far away their next interrupt is.
// Register accesses come from the I/O dispatch; counter i raises interrupt line 4 + i.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct PsxRootCounter {
    u16 value;
    u32 mode;
    u16 target;
    u32 state; // toggle state of the toggle interrupt mode
};

extern PsxRootCounter timers[3];
extern u32 timer_frac[3];
extern u64 g_timer_irq_fired[3];

void timers_init(void);
u32 timers_read(u32 addr);
void timers_write(u32 addr, u32 value);
void timers_advance(u32 cycles);
u32 timers_cycles_to_irq(u32 irq_mask);
void timers_get_snapshot(u16 values[3], u32 modes[3], u16 targets[3], u32 states[3], u32 fractions[3]);
void timers_set_snapshot(const u16 values[3], const u32 modes[3], const u16 targets[3], const u32 states[3],
                         const u32 fractions[3]);
void timers_get_debug(u32 counter, u16* value, u16* target, u32* mode, u64* fired);
void timers_tick(u32 steps);

// Root-counter snapshot section (48 bytes).
u32 timers_snapshot_bytes(void);
void timers_snapshot_write(u8* out);
int timers_snapshot_read(const u8* data, u32 size);
