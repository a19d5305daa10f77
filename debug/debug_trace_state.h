// The trace state the debug server's start-up arms and its command families read and
// change: the watched RAM reads, the cycle watch, the PC probes, the dirty-code break, the
// capture mark, the input override's triggers and the debug pad state, and the getters of
// the dispatch-miss and BIOS-call rings. Emulation thread only.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

inline constexpr u32 k_debug_unknown_ring = 65536;
inline constexpr u32 k_debug_unknown_unique = 1024;
inline constexpr u32 k_debug_read_watch_records = 400000;
inline constexpr u32 k_debug_cyc_watch_ring = 1024;
inline constexpr int k_debug_pc_probes = 16;
inline constexpr u32 k_debug_input_route_steps = 4096;

// Distinct physical addresses counted, and the count of one (0 when not counted).
u32 debug_unknown_unique_count(void);
u64 debug_unknown_count_of(u32 phys);
u64 debug_bioscall_seq(void);
u32 debug_bioscall_unique_count(void);
// Both rings and their counting tables emptied (tests that read them from their start).
void debug_trace_rings_reset(void);
// The distinct unknown addresses with the highest counts (at most max, equal counts in slot
// order); then the table is counted again from the records the ring holds.
int debug_unknown_summary(u32* phys, u64* counts, int max);
// The BIOS-call ring (record n in slot n mod k_debug_bioscall_ring) and its counting table.
inline constexpr u32 k_debug_bioscall_ring = 65536;
inline constexpr u32 k_debug_bioscall_unique = 2048;
struct DebugBioscallRecord {
    u64 seq;
    u32 table, index, func, a0, a1, a2, a3, ra, current_func, frame;
    u8 in_exc;
};
struct DebugBioscallCount {
    u32 table, index;
    u64 count; // 0: empty
};
const DebugBioscallRecord* debug_bioscall_ring(void);
const DebugBioscallCount* debug_bioscall_counts(void);

struct DebugReadRecord {
    u8 kind; // 4: a watched read
    u32 address, value;
    u64 reserved;
    u64 cycle;
};
// Reads of [lo, hi) during frame `frame` (-1: none) go to records while they have room.
struct DebugReadWatch {
    DebugReadRecord* records; // k_debug_read_watch_records, set up by the server's start
    u32 count, overflow;
    u32 lo, hi;
    s64 frame;
};
extern DebugReadWatch g_debug_read_watch;

struct DebugCycleHit {
    u32 number, phys;
    u64 cycles; // since the region's start, or the absolute cycle without an end address
};
struct DebugCycleWatch {
    int armed;
    u32 anchor_raw, anchor_phys, end_raw, end_phys; // end 0: none
    u8 in_region;
    u64 region_start;
    int max_hits;
    u32 hits;
    u32 last_phys;
    u64 last_cycle;
    DebugCycleHit ring[k_debug_cyc_watch_ring];
};
extern DebugCycleWatch g_debug_cyc_watch;
// Arms the watch afresh: anchor and end (0: single-address mode), the hits before it disarms
// itself, no hits, the repeat filter all ones.
void debug_cyc_watch_arm(u32 anchor, u32 end, int max_hits);

struct DebugPcProbe {
    u32 pc; // physical
    u64 count;
    u32 last_t0, last_fp, last_v0, last_mode, last_depth, last_ot_base, last_ot_index, last_frame;
    u32 t0_zero, t0_nonzero;
};
struct DebugPcProbes {
    DebugPcProbe probe[k_debug_pc_probes];
    int n, armed, sample_max;
};
extern DebugPcProbes g_debug_pc_probes;

// The one-shot break on changed-RAM code in [lo, hi) and what it caught.
struct DebugDirtyBreak {
    int active;
    u32 lo, hi;
    u32 hits, target, ra, a0, a1, a2, a3, sp, frame;
};
extern DebugDirtyBreak g_debug_dirty_break;

struct DebugCapture {
    u8 frozen;
    u64 mark_frame, mark_count;
    char wide_path[512];
    u8 wide_ok;
};
extern DebugCapture g_debug_capture;

// What a client forces on the first pad, and the trigger values it holds: pad_forced says a
// button word is held, hold_frames above 0 counts the queries it has left (else it holds until
// changed).
struct DebugInputOverride {
    int pad_forced;
    u16 buttons;
    int hold_frames; // -1: until changed
    int axis_override;
    u8 axes[4];
    int pad_type; // -1: none
    int trigger_override, trigger_lt, trigger_rt;
};
extern DebugInputOverride g_debug_input_override;
// Every input override, the host layer and the route back to their start-up values.
void debug_input_reset(void);
void debug_input_note_savestate_loaded(void);
// Set by the fingerprint command: the next save-state load restarts the fingerprints.
extern int g_debug_fp_reset_on_load;

// The capture mark: freezes the capture rings and writes "capture_mark_<frame>_wide.png".
void debug_server_capture_mark(void);
// The displayed frame with its widescreen extension as a PNG at path (a request's file
// name): null, or the failure's text.
const char* write_wide_png(const char* path, u32* width, s32* height);
// Adds one physical address to the PC probe table (ignored when present or full).
void pc_probe_add(u32 phys);
void pc_probe_parse_list(const char* text);
void pc_probe_arm_nd_intro_defaults(void);
void pc_probe_arm_nd_intro_ot_defaults(void);
void pc_probe_arm_nd_intro_wood_defaults(void);
void pc_probe_arm_nd_intro_depth_defaults(void);
void pc_probe_arm_nd_intro_wood_dl_defaults(void);

// The start-up's boot write-trace ranges, the function-trace filter and the ring range
// counts the write-trace and read-trace families report.
struct DebugTraceDefaults {
    u32 wtrace_ranges[64][2];
    int wtrace_range_count;
    int wtrace_boot_range_count, wtrace_trans_range_count;
    int wtrace_env_ranges;
    char wtrace_env_error[96];
    int fn_trace_active;
    u32 fn_filter_lo, fn_filter_hi;
    u32 mmio_rtrace_ranges[8][2];
    int mmio_rtrace_range_count;
};
extern DebugTraceDefaults g_debug_trace_defaults;
// Parses PSX_WTRACE_BOOT_RANGES's text: the ranges counted, or -1 with the error text set.
int debug_parse_boot_ranges(const char* text, char error[96]);
