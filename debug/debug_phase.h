// The phase sampler: a host thread that wakes every millisecond, looks at which kind of code
// the emulation thread runs (interpreter, native overlay code, translated code, GPU work,
// inside a guest exception) and counts it per host second, with the guest function being run
// in a hot table for the two kinds of compiled code; and the host sampler's interface, which
// reports that it is not supported. The profiling commands read these figures.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

inline constexpr u32 k_phase_buckets = 64;
inline constexpr u32 k_phot_slots = 4096;

// The words the sampler reads from the emulation thread (relaxed atomic loads), replaceable
// so a test can drive the sampler without a machine. The phase code tells the interpreter,
// overlay code and GPU work apart; outside those (phase 0) the cycle account's path says
// whether a translation runs (the dispatcher enters translations without setting a phase).
struct PhaseSources {
    const int* phase;        // 1 interpreter, 2 native overlay, 3 translated, 4 GPU work
    const u8* in_exception;  // 1 inside a guest exception
    const u32* last_fn;      // the last translated guest function entered
    u32 (*native_fn)(void);  // the native overlay function in progress
    const u8* exec_path;     // the cycle account's current path (PsxExecPath), for phase 0
};
// Any of them may be null (read as 0). The sources in use, for a test to put back.
void phase_sampler_set_sources(const PhaseSources& sources);
PhaseSources phase_sampler_sources(void);

// Counts one sample of a guest address in a hot table (0 is not counted).
void phot_add_to(u32* addr, u64* cnt, u64* drops, u32 guest_addr);
// One sample at host millisecond now_ms (what the thread does each millisecond).
void phase_sampler_sample(u64 now_ms);

struct PhaseBucket {
    u64 sec;
    u32 total, interp, native, stat, gpu, exc;
};
struct PhaseTotals {
    u64 samples, interp, native, stat;
};
// Copies of the figures (relaxed reads: a sample may be half counted).
void phase_sampler_bucket(u32 index, PhaseBucket* out);
void phase_sampler_totals(PhaseTotals* out);
// A hot table (0 native overlay code, 1 translated code): slots and drops.
void phase_sampler_hot(int which, const u32** addr, const u64** cnt, u64* drops);

// The host sampler: not supported, nothing is ever sampled.
void host_sampler_start(void);
int host_sampler_supported(void);
u64 host_sampler_image_base(void);
u64 host_sampler_seq(void);
int host_sampler_get(u64 index, u8 out[16]);
