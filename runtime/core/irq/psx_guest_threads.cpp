// Guest threads: TCB access, context save and restore, the thread-scheduler mode, and the
// SYSCALL trap with its critical-section calls and ChangeThread in both modes (a
// deterministic switch by escaping to the run loop, or host fibers that switch and
// return). The other traps of translated code live in psx_traps.cpp.
#include "runtime/core/irq/psx_guest_threads.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "debug/debug_server.h"
#include "host/host_shell.h"
#include "runtime/core/cpu/cpu_insn_inline.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/util/psx_host.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/overlay/overlay.h"
#include "runtime/snapshot/savestate.h"

PsxThreadCtxRecord g_thread_ctx_ring[PSX_THREAD_CTX_RING];
u64 g_thread_ctx_ring_seq;

static int s_hle_sched_default = 1;

enum {
    TCB_REGS = 0x08,
    TCB_PC = 0x88,
    TCB_HI = 0x8C,
    TCB_LO = 0x90,
    TCB_SR = 0x94,
    TCB_CAUSE = 0x98,
    HOST_THREADS = 32,
};

struct PsxHostThread {
    u32 tcb;
    psx_fiber fiber;
    psx_fiber return_fiber;
    u32 return_tcb;
    CPUState* cpu;
    u32 in_use;
    u32 owns_fiber;
    u32 finished;
};

static PsxHostThread s_host_threads[HOST_THREADS];
static psx_fiber s_main_fiber;

int psx_tcb_valid(CPUState* cpu, u32 tcb)
{
    u32 table = cpu->read_word(PSX_KERNEL_TCB_TABLE);
    u32 size = cpu->read_word(PSX_KERNEL_TCB_TABLE_SIZE);
    if (!table || !size)
        return 0;
    u32 off = tcb - table;
    return off < size && off % PSX_TCB_SIZE == 0;
}

u32 psx_sched_current_tcb(CPUState* cpu)
{
    u32 process = cpu->read_word(PSX_KERNEL_PROCESS_PTR);
    return process ? cpu->read_word(process) : 0;
}

void psx_sched_set_current_tcb(CPUState* cpu, u32 tcb)
{
    u32 process = cpu->read_word(PSX_KERNEL_PROCESS_PTR);
    if (process)
        cpu->write_word(process, tcb);
}

u32 psx_tcb_state(CPUState* cpu, u32 tcb) { return psx_tcb_valid(cpu, tcb) ? cpu->read_word(tcb) : 0; }

[[noreturn]] static void sentinel_persisted(u32 tcb, const char* where)
{
    char msg[160];
    std::snprintf(msg, sizeof msg, "fatal: exception sentinel 0x%08X persisted in TCB 0x%08X resume PC (%s)",
                  PSX_EXC_SENTINEL, tcb, where);
    trap_crash(msg);
}

static void note_context(CPUState* cpu, u32 kind, u32 tcb, u32 resume_pc)
{
    PsxThreadCtxRecord& r = g_thread_ctx_ring[g_thread_ctx_ring_seq % PSX_THREAD_CTX_RING];
    r = {(u32)g_thread_ctx_ring_seq, (u32)s_frame_count, kind, tcb, resume_pc, cpu->gpr[29], cpu->gpr[31],
         cpu->cop0[PSX_COP0_SR], cpu->cop0[PSX_COP0_EPC]};
    g_thread_ctx_ring_seq++;
}

void psx_save_context_to_tcb(CPUState* cpu, u32 tcb, u32 resume_pc)
{
    if (resume_pc == PSX_EXC_SENTINEL)
        sentinel_persisted(tcb, "save_context_to_tcb");
    for (u32 r = 1; r < 32; r++)
        if (r != 26)
            cpu->write_word(tcb + TCB_REGS + 4 * r, cpu->gpr[r]);
    u32 sr = cpu->cop0[PSX_COP0_SR];
    cpu->write_word(tcb + TCB_PC, resume_pc);
    cpu->write_word(tcb + TCB_HI, cpu->hi);
    cpu->write_word(tcb + TCB_LO, cpu->lo);
    cpu->write_word(tcb + TCB_SR, (sr & ~0x3Fu) | ((sr << 2) & 0x3F));
    cpu->write_word(tcb + TCB_CAUSE, cpu->cop0[PSX_COP0_CAUSE]);
    note_context(cpu, 0, tcb, resume_pc);
    debug_server_log_thread_event(1, cpu, tcb, 0, resume_pc);
}

void psx_sched_save_context(CPUState* cpu, u32 tcb, u32 resume_pc) { psx_save_context_to_tcb(cpu, tcb, resume_pc); }

static u32 popped_sr(u32 v) { return (v & ~0x3Fu) | ((v >> 2) & 0xF); }

u32 psx_restore_context_from_tcb(CPUState* cpu, u32 tcb)
{
    u32 pc = cpu->read_word(tcb + TCB_PC);
    if (pc == PSX_EXC_SENTINEL)
        sentinel_persisted(tcb, "restore_context_from_tcb");
    for (u32 r = 1; r < 32; r++)
        if (r != 26)
            cpu->gpr[r] = cpu->read_word(tcb + TCB_REGS + 4 * r);
    cpu->hi = cpu->read_word(tcb + TCB_HI);
    cpu->lo = cpu->read_word(tcb + TCB_LO);
    cpu->cop0[PSX_COP0_SR] = popped_sr(cpu->read_word(tcb + TCB_SR));
    cpu->cop0[PSX_COP0_CAUSE] = cpu->read_word(tcb + TCB_CAUSE);
    psx_irq_refresh_cause_ip2();
    cpu->gpr[26] = pc;
    note_context(cpu, 1, tcb, pc);
    debug_server_log_thread_event(2, cpu, tcb, 0, pc);
    return pc;
}

void psx_hle_scheduler_set_default(int flag) { s_hle_sched_default = flag ? 1 : 0; }

int psx_hle_scheduler_enabled(void)
{
    static int s_cached = -1; // the mode is fixed at the first query, whatever the default does later
    if (s_cached < 0) {
        const int set = psx_switch_on("PSX_HLE_SCHEDULER");
        s_cached = set >= 0 ? set : s_hle_sched_default;
    }
    return s_cached;
}

size_t psx_fiber_stack_bytes(void) { return size_t(psx_switch_int("PSX_FIBER_STACK_KB")) * 1024; }

// No valid switch: the caller continues in its own saved thread (or returns from the
// exception frame when there is none).
static int change_thread_fallback(CPUState* cpu, u32 cur)
{
    if (cpu->read_word(PSX_KERNEL_PROCESS_PTR) && cur) {
        for (u32 r = 1; r < 32; r++)
            cpu->gpr[r] = cpu->read_word(cur + TCB_REGS + 4 * r);
        cpu->hi = cpu->read_word(cur + TCB_HI);
        cpu->lo = cpu->read_word(cur + TCB_LO);
        cpu->cop0[PSX_COP0_SR] = popped_sr(cpu->read_word(cur + TCB_SR));
        cpu->pc = cpu->read_word(cur + TCB_PC);
        if (!in_exception)
            return 1;
        g_exc_escape_reason = PSX_EXC_END_CHANGE_THREAD;
        g_rfe_escape_pending = 0;
        psx_exception_longjmp();
    }
    psx_rfe(cpu);
    cpu->pc = cpu->cop0[PSX_COP0_EPC];
    return 1;
}

// The checks both modes make first. Returns -1 when the switch goes ahead, else the
// system call's result.
static int change_thread_precheck(CPUState* cpu, u32 cur, u32 target)
{
    debug_server_log_thread_event(3, cpu, cur, target, cpu->pc);
    if (!psx_tcb_valid(cpu, cur) || !psx_tcb_valid(cpu, target)) {
        debug_server_log_thread_event(4, cpu, cur, target, cpu->pc);
        return change_thread_fallback(cpu, cur);
    }
    if (target == cur) {
        debug_server_log_thread_event(5, cpu, target, target, cpu->gpr[31]);
        cpu->pc = 0;
        return 0;
    }
    return -1;
}

static int change_thread_hle(CPUState* cpu, u32 cur, u32 target)
{
    int early = change_thread_precheck(cpu, cur, target);
    if (early >= 0)
        return early;
    if (cpu->read_word(target) != PSX_TCB_IN_USE) {
        debug_server_log_thread_event(7, cpu, cur, target, cpu->pc);
        return change_thread_fallback(cpu, cur);
    }
    if (overlay_loader_shadow_native_thread_switch_bail())
        return 1;
    if (cpu->read_word(cur) == PSX_TCB_IN_USE)
        psx_save_context_to_tcb(cpu, cur, cpu->gpr[31]);
    psx_sched_set_current_tcb(cpu, target);
    g_sched_return_tcb = cur;
    psx_sched_escape_history(cpu, cur, target);
    debug_server_log_thread_event(8, cpu, cur, target, cpu->pc);
    if (parity_trace_is_armed())
        parity_trace_record(3, cpu->pc, cpu->gpr[31], cpu->gpr[29], target, traps_parity_rw, cpu);
    psx_scheduler_escape(PSX_SCHED_THREAD_SWITCH, target, 0);
}

PsxHostThread* psx_find_host_thread(u32 tcb)
{
    for (PsxHostThread& h : s_host_threads)
        if (h.in_use && h.tcb == tcb)
            return &h;
    return nullptr;
}

PsxHostThread* psx_alloc_host_thread(void)
{
    for (PsxHostThread& h : s_host_threads)
        if (!h.in_use) {
            std::memset(&h, 0, sizeof h);
            h.in_use = 1;
            return &h;
        }
    trap_crash("BIOS thread fiber table full");
}

void psx_guest_threads_reset(void)
{
    for (PsxHostThread& h : s_host_threads)
        if (h.in_use && h.owns_fiber && h.fiber && h.fiber != psx_fiber_current())
            psx_fiber_destroy(h.fiber);
    std::memset(s_host_threads, 0, sizeof s_host_threads);
}

void psx_thread_fiber_entry(void* entry)
{
    PsxHostThread* t = (PsxHostThread*)entry;
    CPUState* cpu = t->cpu;
    debug_server_log_thread_event(10, cpu, t->tcb, 0, 0);
    psx_sched_set_current_tcb(cpu, t->tcb);
    if (cpu->read_word(t->tcb + TCB_PC) == PSX_EXC_SENTINEL)
        sentinel_persisted(t->tcb, "thread_fiber_entry dispatch");
    u32 pc = psx_restore_context_from_tcb(cpu, t->tcb);
    if (pc)
        psx_dispatch(cpu, pc);
    debug_server_log_thread_event(in_exception ? 26 : 13, cpu, t->tcb, 0, cpu->pc);
    debug_server_log_thread_event(11, cpu, t->tcb, 0, cpu->pc);
    t->finished = 1;
    if (t->return_fiber) {
        if (psx_tcb_valid(cpu, t->return_tcb)) {
            psx_sched_set_current_tcb(cpu, t->return_tcb);
            psx_restore_context_from_tcb(cpu, t->return_tcb);
        }
        debug_server_log_thread_event(12, cpu, t->tcb, t->return_tcb, cpu->pc);
        psx_fiber_switch(t->return_fiber);
    }
    trap_crash("BIOS thread fiber returned with no scheduler target");
}

static PsxHostThread* fiber_for_target(CPUState* cpu, u32 target)
{
    PsxHostThread* t = psx_find_host_thread(target);
    if (t && t->fiber && !t->finished)
        return t;
    if (t && t->finished && t->owns_fiber && t->fiber != psx_fiber_current())
        psx_fiber_destroy(t->fiber);
    if (!t)
        t = psx_alloc_host_thread();
    t->tcb = target;
    t->cpu = cpu;
    t->return_fiber = nullptr;
    t->return_tcb = 0;
    t->owns_fiber = 1;
    t->finished = 0;
    t->fiber = psx_fiber_create(psx_fiber_stack_bytes(), psx_thread_fiber_entry, t);
    if (!t->fiber)
        trap_crash("psx_fiber_create failed for BIOS thread");
    return t;
}

static int change_thread_fibers(CPUState* cpu, u32 cur, u32 target)
{
    ds_note_thread_switch();
    int early = change_thread_precheck(cpu, cur, target);
    if (early >= 0)
        return early;
    if (overlay_loader_shadow_native_thread_switch_bail())
        return 1;
    if (!s_main_fiber) {
        s_main_fiber = psx_fiber_convert_thread();
        if (!s_main_fiber)
            trap_crash("psx_fiber_convert_thread failed");
    }
    PsxHostThread* h = psx_find_host_thread(cur);
    if (!h)
        h = psx_alloc_host_thread();
    h->tcb = cur;
    h->fiber = psx_fiber_current();
    h->cpu = cpu;
    h->in_use = 1;
    h->owns_fiber = h->fiber != s_main_fiber;
    h->finished = 0;
    int saved = 0;
    u32 status = cpu->read_word(cur);
    if (status == PSX_TCB_IN_USE) {
        psx_save_context_to_tcb(cpu, cur, cpu->gpr[31]);
        saved = 1;
    } else {
        if (status == PSX_TCB_FREE)
            h->finished = 1;
        debug_server_log_thread_event(6, cpu, cur, target, cpu->pc);
    }
    if (cpu->read_word(target) != PSX_TCB_IN_USE) {
        debug_server_log_thread_event(7, cpu, cur, target, cpu->pc);
        return change_thread_fallback(cpu, cur);
    }
    PsxHostThread* t = fiber_for_target(cpu, target);
    t->return_fiber = h->fiber;
    t->return_tcb = cur;
    psx_sched_set_current_tcb(cpu, target);
    psx_restore_context_from_tcb(cpu, target);
    debug_server_log_thread_event(8, cpu, cur, target, cpu->pc);
    psx_fiber_switch(t->fiber);

    if (saved && psx_tcb_valid(cpu, cur)) {
        psx_sched_set_current_tcb(cpu, cur);
        psx_restore_context_from_tcb(cpu, cur);
    }
    if (g_pending_exception_longjmp && g_exception_owner_fiber == psx_fiber_current()) {
        int value = g_pending_exception_longjmp;
        g_pending_exception_longjmp = 0;
        overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
        std::longjmp(exception_jmpbuf, value);
    }
    debug_server_log_thread_event(9, cpu, cur, target, cpu->pc);
    cpu->pc = 0;
    return 0;
}

static int syscall_to_guest_handler(CPUState* cpu, u32 number)
{
    if (cpu->read_word(PSX_EXC_VECTOR) == 0) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "SYSCALL %u with no handler @ PC=0x%08X", number, cpu->pc);
        trap_crash(msg);
    }
    u32 sr = cpu->cop0[PSX_COP0_SR];
    cpu->cop0[PSX_COP0_EPC] = cpu->pc;
    cpu->cop0[PSX_COP0_CAUSE] = (cpu->cop0[PSX_COP0_CAUSE] & ~0x7Cu) | 0x20;
    cpu->cop0[PSX_COP0_SR] = (sr & ~0x3Fu) | ((sr & 0xF) << 2);
    psx_dispatch(cpu, (sr & (1u << 22)) ? PSX_EXC_VECTOR_BEV : PSX_EXC_VECTOR);
    return 1;
}

int psx_syscall(CPUState* cpu, u32)
{
    u32 number = cpu->gpr[4];
    u32& sr = cpu->cop0[PSX_COP0_SR];
    switch (number) {
    case 1: // EnterCriticalSection
        cpu->gpr[2] = sr & 1;
        sr &= ~1u;
        cpu->pc = 0;
        return 0;
    case 2: // ExitCriticalSection
        sr |= 0x401;
        cpu->pc = 0;
        return 0;
    case 3: { // ChangeThread
        u32 cur = psx_sched_current_tcb(cpu);
        u32 target = cpu->gpr[5];
        debug_server_log_thread_event(in_exception ? 24 : 20, cpu, cur, target, cpu->pc);
        if (in_exception)
            return change_thread_fallback(cpu, cur);
        return psx_hle_scheduler_enabled() ? change_thread_hle(cpu, cur, target)
                                           : change_thread_fibers(cpu, cur, target);
    }
    default:
        return syscall_to_guest_handler(cpu, number);
    }
}
