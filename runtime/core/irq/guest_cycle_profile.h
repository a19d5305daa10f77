// The guest cycle profile: every sampling period of guest cycles the device service's hook
// records what the guest is running into a ring of 524,288 samples, which the debug server
// reads or writes out as CSV for a range of frames. Beside it, the starvation watchdog and
// ring entry points, which do nothing in this system. Emulation thread only.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct GuestCycleSample {
    u64 cycle;
    u32 frame;      // low 32 bits of the host frame counter
    u32 block;      // last block entered (g_psx_last_block)
    u32 fn;         // last function entered
    u32 ra;         // guest return address of the CPU given to the debug server
    u32 native;     // native overlay code in progress
    u32 disp;       // current function
    u32 weight;     // sampling periods this sample stands for
    u8 phase;       // execution phase of the changed-RAM dispatcher
    u8 in_exception;
};

inline constexpr u32 k_gcp_capacity = 524288;

// Installs gcp_record as the device service's sample hook with the period from
// PSX_GCP_PERIOD (any C base; unset or empty: 4096); returns the period.
u32 guest_cycle_profile_install(void);
void gcp_record(u64 cycle, u32 weight);
u32 guest_cycle_profile_period(void);
u64 guest_cycle_profile_total(void);
u32 guest_cycle_profile_capacity(void);
u64 guest_cycle_profile_oldest(void);
// 1 when sample seq is still held.
int guest_cycle_profile_get(u64 seq, GuestCycleSample* out);
// Writes the samples of frames [first_frame, last_frame] as CSV; 1, or 0 when the path is
// refused (absolute or with "..") or the file cannot be created.
int guest_cycle_profile_write_csv(const char* path, u32 first_frame, u32 last_frame, u64* out_count,
                                  u64* out_weight_sum);
// Forgets every sample (tests).
void guest_cycle_profile_reset_for_tests(void);

void starvation_ring_record(u32 kind, u32 a, u32 b);
void starvation_watchdog_heartbeat(void);
void starvation_watchdog_check(void);
void starvation_ring_dump(void);
void starvation_ring_reset(void);
void starvation_ring_pc_sample(u32 pc);
u64 starvation_ring_total(void);
int starvation_ring_get(u64 seq, void* out);
