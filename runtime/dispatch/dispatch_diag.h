// The changed-RAM dispatcher's diagnostics: the per-pc table and bitmaps of interpreted
// entries, the per-frame counters of two game addresses, the call/return watch of
// interpreted JALRs, the interpreter/compiled boundary probe (xprobe) and the one-record
// logs. The dispatcher, the interpreter and the overlay loader record; the crash report and
// the debug server read. They change nothing in guest execution, except that an armed
// xprobe stops the program when it trips. Emulation thread only.
#pragma once

#include "platform/plat_zero.h"
#include "runtime/core/cpu/cpu_state.h"

// ---- per-pc entry table (entries of interpreted stretches) ----

struct DirtyRamPcEntry {
    u32 pc;           // physical; 0: empty slot
    u64 hits;         // stretches started here
    u64 insns;        // instructions those stretches interpreted
    u64 entries;      // starts that did not continue the previous stretch
    u32 occ_crc;      // resident overlay checksum at the last such start
    u8 occ_ok;        // its flag
    u32 ext_ra;       // ra at the last such start
};
enum : u32 { DIRTY_RAM_PC_TABLE = 1u << 18, DIRTY_RAM_PC_PROBES = 128 };
extern PlatZeroArray<DirtyRamPcEntry, DIRTY_RAM_PC_TABLE> g_dirty_ram_pc_table; // mapped when first reached

// Records an interpreted entry at pc: its table entry (null when the probe finds no room),
// the dispatch bitmap and its segment plane, and a fresh entry when pc does not continue the
// previous stretch (g_dirty_interp_chain_target).
DirtyRamPcEntry* dirty_ram_note_entry(const CPUState* cpu, u32 pc);
// The table entry of pc, or null.
const DirtyRamPcEntry* dirty_ram_pc_entry(u32 pc);

// ---- per-frame site counters ----

struct DirtyRamSiteFrame {
    u32 frame, count;
    u64 cycle;
};
struct DirtyRamSiteCounter {
    DirtyRamSiteFrame history[32]; // finished frames, slot = seq mod 32
    u64 seq;
    u32 cur_count;
    u32 cur_frame; // ~0u before the first hit
    u32 max_per_frame;
};
extern DirtyRamSiteCounter g_site_dd264; // dirty_ram_dispatch entered at 0x80046264
extern DirtyRamSiteCounter g_site_dd954; // ... at 0x8001A954
extern DirtyRamSiteCounter g_site_interp; // 0x8001A954 entered through interp_enter_compiled
void dirty_ram_site_hit(DirtyRamSiteCounter* site);
// Forgets the three counters (tests).
void dirty_ram_sites_reset(void);
// One counter as "  \"name\": {...},\n"; returns the characters written.
int site_json(char* buffer, int size, const char* name, const DirtyRamSiteCounter* site);
// Writes the three re-entry site members; returns the text length.
int dirty_ram_re954_json(char* buffer, int size);

// ---- call/return watch of interpreted JALRs ----

struct CallretRecord {
    u64 cycle;
    u32 frame, pc, target, sp, ra, s0, s3;
    s32 code; // the call's exit code, 0 until it ends
    u32 end_pc, end_ra, end_sp, end_s0, end_s3, end_v0;
    u32 bail, rfe_pending, escape, in_exception;
    u64 static_hits, dirty_blocks, exception_entries; // at the start; differences once it ends
    u32 func;
};
enum : u32 { CALLRET_RING = 64 };
extern u32 g_callret_lo, g_callret_hi; // the watched window of call pcs
extern u64 g_callret_seq;
extern CallretRecord g_callret_ring[CALLRET_RING];
inline int callret_armed(void) { return g_callret_lo < g_callret_hi; }
// A JALR at pc to target: the ring slot it fills, or -1 when pc is not watched.
int callret_begin(const u32* gpr, u32 pc, u32 target);
// Completes slot with the state after the call and its exit code; -1 is ignored.
void callret_end(int slot, const CPUState* cpu, int code);

// ---- interpreter/compiled boundary probe ----

struct XprobeDetail {
    u32 frame;
    u64 cycle;
    u32 src, target, value, sp, ra, stack_kb, istat, imask;
    u16 depth;
    u8 op, site;
};
struct XprobeSummary {
    u32 frame, crossings, a954, depth_max, stack_kb_max;
    u64 cycles;
};
enum : u32 { XPROBE_DETAIL = 16384, XPROBE_SUMMARY = 512, XPROBE_WATCH_MAX = 32 };
// A call from native code through the dispatcher to target (phase 0 before it, 1 after).
void dirty_ram_xprobe_call_note(CPUState* cpu, u32 target, u32 src, u32 phase);
// Sets the three thresholds and clears the tripped flag.
void dirty_ram_xprobe_arm(s32 frame_trip, s32 stack_kb, s32 warmup);
// Replaces the watch list from text (numbers in any C base; blanks, tabs, commas, semicolons).
void dirty_ram_xprobe_watch_set(const char* text);
int dirty_ram_xprobe_watch_get(int index, u32* out);
int dirty_ram_xprobe_watch_count(void);
bool g_xprobe_watch(u32 target);
// Writes the probe's state as one JSON object; returns its length.
int dirty_ram_xprobe_json(char* buffer, int size);
// Forgets the probe's rings, list and thresholds (tests).
void dirty_ram_xprobe_reset(void);

// ---- one-record logs ----

// The last changed-RAM block dispatch and the count of records made (nothing writes it yet).
struct DirtyRamBlockLogRecord {
    u64 seq;
    u32 target, ra, a0, a1, frame;
};
extern DirtyRamBlockLogRecord g_dirty_ram_block_log;
extern u64 g_dirty_ram_block_log_seq;

struct DirtyRamInsnLogRecord {
    u64 seq;
    u32 pc, target, frame, transferred;
};
extern DirtyRamInsnLogRecord g_dirty_ram_insn_log;
extern u64 g_dirty_ram_insn_log_seq;
// Writes a marker into the instruction log unless it is frozen.
void dirty_ram_log_marker(u32 pc, u32 target, u32 length);
// The instruction log's freeze point: the nth dispatch to the native-overlay candidate at
// physical address g_insn_freeze_addr (0: none) sets g_insn_log_frozen.
extern u32 g_insn_freeze_addr, g_insn_freeze_nth, g_insn_freeze_count;
// A dispatch to the candidate at phys: counts it when it is the freeze point's address.
void insn_freeze_note_dispatch(u32 phys);
