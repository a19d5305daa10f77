// Guest threads (BIOS thread control blocks in kernel RAM) and the CPU traps of translated
// code: SYSCALL with ChangeThread, BREAK, overflow, misaligned accesses, and the fallback
// for a dispatch target without code. Threads switch either by the deterministic TCB
// scheduler (an escape to the run loop) or on host fibers, chosen once per run.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

enum {
    PSX_TCB_SIZE = 192,
    PSX_TCB_IN_USE = 0x4000,
    PSX_TCB_FREE = 0x1000,
    PSX_KERNEL_PROCESS_PTR = 0x108,
    PSX_KERNEL_TCB_TABLE = 0x110,
    PSX_KERNEL_TCB_TABLE_SIZE = 0x114,
};

struct PsxThreadCtxRecord {
    u32 seq, frame, kind, tcb, resume_pc, sp, ra, sr, epc;
};
enum { PSX_THREAD_CTX_RING = 256 };
extern PsxThreadCtxRecord g_thread_ctx_ring[PSX_THREAD_CTX_RING];
extern u64 g_thread_ctx_ring_seq;

int psx_tcb_valid(CPUState* cpu, u32 tcb);
u32 psx_sched_current_tcb(CPUState* cpu);
void psx_sched_set_current_tcb(CPUState* cpu, u32 tcb);
u32 psx_tcb_state(CPUState* cpu, u32 tcb);
void psx_save_context_to_tcb(CPUState* cpu, u32 tcb, u32 resume_pc);
void psx_sched_save_context(CPUState* cpu, u32 tcb, u32 resume_pc);
u32 psx_restore_context_from_tcb(CPUState* cpu, u32 tcb);
void psx_hle_scheduler_set_default(int flag);
int psx_hle_scheduler_enabled(void);

// The second argument (the call number as translated code knows it) is not used: the
// number is read from a0.
int psx_syscall(CPUState* cpu, u32 unused = 0);
[[noreturn]] void psx_break(CPUState* cpu, u32 code, u32 pc);
[[noreturn]] void psx_arith_overflow(CPUState* cpu);
[[noreturn]] void psx_unaligned_access(CPUState* cpu, u32 addr, u32 pc);
void psx_unknown_dispatch(CPUState* cpu, u32 addr, u32 phys);
[[noreturn]] void trap_crash(const char* message);
u32 traps_parity_rw(CPUState* cpu, u32 addr);

// Fiber mode.
struct PsxHostThread;
PsxHostThread* psx_find_host_thread(u32 tcb);
PsxHostThread* psx_alloc_host_thread(void);
void psx_thread_fiber_entry(void* entry);
// Forgets every thread's fiber (destroying those not running): a new boot's threads start
// from their TCBs, never on a fiber of the boot before, which may sit at the same TCB.
void psx_guest_threads_reset(void);
size_t psx_fiber_stack_bytes(void);
