// Function-entry trace and the game-start marker: every dispatched pc is noted here first
// (mod and text-translation notifications, the dispatch tail, stack-region changes, an
// optional argument trace), and here the system decides that the game has started.
#pragma once

#include "platform/plat_zero.h"
#include "runtime/core/cpu/cpu_state.h"

struct FntraceDispatch {
    u64 cycle;
    u32 pc;
    u32 ra;
    u32 sp;
};
struct FntraceSpdom {
    u64 seq;
    u64 cycle;
    u32 prev_sp;
    u32 new_sp;
    u32 pc;
    u32 ra;
    u32 thread;
    u32 frame;
};
struct FntraceEntry {
    u32 frame, pc, ra, a0, a1, a2, a3, s3, sp;
};

enum : u32 { FNTRACE_RING = 1u << 22, FNTRACE_TAIL = 128, FNTRACE_SPDOM = 512, FNTRACE_ARM_MAX = 32 };

extern FntraceDispatch g_disp_tail[FNTRACE_TAIL];
extern u64 g_disp_tail_seq;
extern FntraceSpdom g_spdom_ring[FNTRACE_SPDOM];
extern u64 g_spdom_seq;
// 144 MiB: mapped when first reached, which most runs never do.
extern PlatZeroArray<FntraceEntry, FNTRACE_RING> g_fntrace_ring;
extern u64 g_fntrace_seq;
extern int g_insn_log_frozen;

// Set once the game has started (fntrace_is_game_started), and the game's physical entry
// point (0: not set), for the dispatcher's inline tests.
extern int g_fntrace_game_started;
extern u32 g_fntrace_game_entry_phys;
// Whether fntrace_maybe_mark_game_started can do anything.
inline bool fntrace_game_start_pending(void) { return !g_fntrace_game_started && g_fntrace_game_entry_phys != 0; }

// The dispatcher's record of every target (inline as fntrace_record_inl,
// psx_fntrace_record.h).
void fntrace_record(CPUState* cpu, u32 pc);
// Its state that the inline part reads: the stack pointer of the last region noted, the
// bails counted so far, whether every pc or some are armed for the argument trace.
extern u32 g_fntrace_spdom_prev_sp;
extern u64 g_fntrace_bail_seen;
extern int g_fntrace_arm_all;
extern u32 g_fntrace_arm_count;
// Its steps out of line: a change of stack region, and the rare rest (parity trace, a
// dropped bail, the game start, the instruction log's freeze, the argument trace).
void fntrace_note_stack_region(u32 pc, u32 ra, u32 sp);
void fntrace_record_rare(CPUState* cpu, u32 pc, u32 ra, u32 sp);
void fntrace_set_game_range(u32 entry, u32 size);
int fntrace_is_game_started(void);
int fntrace_restore_game_started(int flag);
void fntrace_mark_game_started(CPUState* cpu);
void fntrace_maybe_mark_game_started(CPUState* cpu, u32 pc);
void fntrace_arm(u32 target);
void fntrace_arm_clear(void);
u32 fntrace_arm_count(void);
u32 fntrace_arm_get(u32 index);
void fntrace_arm_from_env(const char* name);
void fntrace_clear(void);
u64 parity_host_frame(void);
u64 parity_host_cycle(void);
u32 parity_rw_cb(CPUState* cpu, u32 address);
