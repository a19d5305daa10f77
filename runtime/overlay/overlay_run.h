// What the dispatch, shadow-run and diagnostics files of native overlay execution share
// inside the subsystem: their counters, the native call of one candidate, the nesting
// stack, the shadow state the dispatcher consults and the records the dumps read.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

enum { OVERLAY_ACTIVE_STACK = 64, OVERLAY_NRING = 16384, OVERLAY_SDIV_CAP = 512, OVERLAY_SDIV_PER_ENTRY = 16,
       OVERLAY_DIFF_PASSES = 32, OVERLAY_FP_RING = 65536, OVERLAY_HOT_SLOTS = 256 };

struct OverlayRunStats {
    u64 disp_native, disp_interp, would_run_native, native_calls_total, diffgate_interp;
    u64 segment_native, segment_alias_interp;
    u64 shadow_calls, shadow_divs, shadow_skipped_dev, shadow_escapes, shadow_escapes_native;
    u64 ci_skip_unit, ci_skip_supp, ci_skip_none, ci_skip_sr, ci_skip_deliv, ci_enter;
    u32 selfmod, selfmod_pc, selfmod_addr, selfmod_size;
    u32 bad_entry_owner, bad_entry_pc, bad_entry_count;
};
OverlayRunStats* overlay_run_stats(void);

struct OverlayNativeRingEntry {
    u32 addr;
    u32 crc;
    u32 frame;
    u64 seq;
    u32 returned;
};
const OverlayNativeRingEntry* overlay_nring(u32* pos);

struct OverlayShadowDivergence {
    u64 seq;
    u32 addr;
    s32 kind;
    s32 index;
    u64 cycle_native, cycle_interp;
    u32 trace_ops, replay_ops;
    s32 trace_kind;
    u32 trace_pc, trace_addr, trace_expected, trace_actual;
    s32 reg;
    u32 reg_native, reg_interp;
    s32 hi, lo;
    s64 ram_off;
    u32 ram_native, ram_interp;
};
const OverlayShadowDivergence* overlay_shadow_records(int* count);
struct OverlayShadowDetail {
    int captured;
    u32 addr;
    u32 nat_gpr[32], int_gpr[32];
    u32 nat_hi, int_hi, nat_lo, int_lo;
};
const OverlayShadowDetail* overlay_shadow_detail(void);
int overlay_shadow_in_progress(void);
int overlay_shadow_native_cand(void); // the candidate whose native half runs, -1 none

// Runs candidate c natively for guest address a (range: resume inside it at a). 1 ran, 0
// the module reported a bad entry and the interpreter must run a.
int overlay_run_native(CPUState* cpu, int c, u32 a, bool range);
// The shadow run of candidate c at a; always 1 (the guest state is the interpreter's).
int overlay_shadow_run(CPUState* cpu, int c, u32 a);
// The miss cache back to empty and the generation restarted.
void overlay_miss_cache_clear(void);
// Every run-time state back to its start (tests).
void overlay_run_reset(void);
void overlay_shadow_reset(void);
