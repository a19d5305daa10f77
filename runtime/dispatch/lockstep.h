// The lockstep verifier: native code (translated functions, native overlay modules) checked
// against the interpreter. The native run is recorded as its ordered guest memory accesses,
// the interpreter replays the same code from the saved starting state against that record,
// and the end states are compared; the first divergence is latched and reported as JSON.
// Callers: the bus (hooks), exception delivery, the interpreter's calls into translated code,
// translated function entries (ls_at_leader), the overlay loader's shadow runs, tests.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

extern int g_ls_mode; // 0 idle, 1 recording, 2 replaying
extern int g_ls_replay_active; // 1 while a replay runs: charges take the exact path
extern int g_ls_suppress_record;
// Non-zero while a leader call can do anything (a function check armed or the block
// window on): translated function entries test it before calling ls_at_leader.
extern int g_ls_leader_wanted;
// Set while changed RAM is observed: block checks then start no recording.
extern int g_ls_dirty_observe;

// Bus hooks while lockstep is active: a read returns the value the guest sees.
u32 ls_read_hook(u32 addr, u32 size, u32 value);
void ls_write_hook(u32 addr, u32 size, u32 value);
void ls_shadow_record_unreplayable(void);
void ls_note_exception_entry(void);

// Shadow runs of the overlay loader. The begins return 1 when the run may start; the ends
// 1 when the recording is replayable / the replay matched it exactly. Null outs are skipped.
int ls_shadow_record_begin(void);
int ls_shadow_record_end(u32* out_count, int* out_saw_exception);
int ls_shadow_replay_begin(void);
int ls_shadow_replay_end(u32* out_position, u32* out_kind, u32* out_pc, u32* out_address, u32* out_expected,
                         u32* out_actual);
void ls_shadow_abort(void);

// Function checks: a translated function entered from the interpreter within the frame
// window [lo, hi] (hi 0: off) is recorded from its first block and replayed at its return.
void ls_func_set_window(u32 lo, u32 hi);
void ls_func_set_record_only(int flag);
void ls_func_enter(u32 pc, CPUState* cpu);
void ls_func_exit(u32 pc, CPUState* cpu, int ran);
// The window's end (0: off) and whether a checked function runs, for the dispatcher's
// inline tests: with the window off the entry does nothing, with none running the exit.
extern u32 g_ls_func_frame_hi;
extern int g_ls_func_active;
inline void ls_func_enter_inl(u32 pc, CPUState* cpu)
{
    if (g_ls_func_frame_hi != 0)
        ls_func_enter(pc, cpu);
}
inline void ls_func_exit_inl(u32 pc, CPUState* cpu, int ran)
{
    if (g_ls_func_active)
        ls_func_exit(pc, cpu, ran);
}
void lsf_replay_and_compare(CPUState* cpu, u32 frame, u32 entry);

// Block checks between consecutive leaders within the frame window.
void ls_set_window(u32 lo, u32 hi);
void ls_set_record_only(int flag);
void ls_at_leader(u32 block_pc, const CPUState* state);

// Reports as JSON objects; return the characters written.
int ls_get_diverge_json(char* buf, int size);
int ls_get_func_json(char* buf, int size);

// Brackets accesses that must not be recorded (the debug server's own reads).
void ls_suppress_begin(void);
void ls_suppress_end(void);
