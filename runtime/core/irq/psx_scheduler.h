// The run loop: the top level of guest execution. It dispatches the guest and is
// re-entered by an escape (a longjmp to its one escape point) whenever deep guest code
// must abandon all host frames at once: thread switches, snapshot restores, lobby
// returns. Translated code holds no host resources, so abandoning its frames is safe.
#pragma once

#include <csetjmp>

#include "runtime/core/cpu/cpu_state.h"

enum {
    PSX_SCHED_NONE = 0,
    PSX_SCHED_THREAD_SWITCH = 1,
    PSX_SCHED_RESUME_AT = 2,
    PSX_SCHED_FINISHED = 3,
    PSX_SCHED_LOBBY = 4,
    PSX_SCHED_FATAL = 5,
};

struct PsxSchedEscape {
    u32 code;
    u32 thread;
    u32 pc;
};

extern PsxSchedEscape g_sched_escape;
extern std::jmp_buf g_scheduler_jmpbuf;
extern u8 g_in_scheduler_run;
extern s32 g_sched_top_level_resume;
extern u32 g_sched_return_tcb;
extern s32 g_return_to_lobby_req;

struct PsxSchedEscapeRecord {
    u32 seq, frame, kind, from, to, zero, pc, ra, sp;
};
enum { PSX_SCHED_ESCAPE_RING = 256 };
extern PsxSchedEscapeRecord g_sched_escape_ring[PSX_SCHED_ESCAPE_RING];
extern u64 g_sched_escape_seq;

void psx_scheduler_run(CPUState* cpu);
[[noreturn]] void psx_scheduler_resume_at(u32 pc);
int psx_scheduler_top_level_resume_active(void);
void psx_scheduler_top_level_resume_clear(void);
void psx_request_return_to_lobby(void);
int psx_return_to_lobby_requested(void);
void psx_clear_return_to_lobby(void);
int psx_is_dispatchable(u32 pc);

// Writes the escape record and jumps to the run loop's escape point.
[[noreturn]] void psx_scheduler_escape(u32 code, u32 thread, u32 pc);
void psx_sched_escape_history(CPUState* cpu, u32 from, u32 to);

// Bail ledger and return-address tripwire (diagnostics).
void psx_bail_record(u32 site_ra, u32 site_sp, u32 wild_pc, u32 guest_sp);
void psx_bail_ledger_top(u32* site_ra, u32* wild_pc, u32* site_sp, u32* guest_sp, u64* count, u32* distinct);
void psx_ra_tripwire(CPUState* cpu, u32 prev_ra, u32 pc, u32 site);
// The first bail of the run and the tripwire's latched record (g_ra_tw_latched 1 once it
// fired), as the freeze heartbeat reports them.
extern u32 g_bail_first_site_ra, g_bail_first_wild_pc, g_bail_first_site_sp, g_bail_first_guest_sp,
    g_bail_first_frame;
extern int g_bail_first_in_exc;
extern u32 g_ra_tw_latched, g_ra_tw_site, g_ra_tw_pc, g_ra_tw_prev_ra, g_ra_tw_frame, g_ra_tw_sp;
extern int g_ra_tw_in_exc;
