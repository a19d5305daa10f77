// The interrupt fixture of the interrupt, scheduler, thread and interpreter tests: the machine
// fixture with interrupts enabled at the CPU, no idle skip, no sample hooks, NTSC line timing,
// and a BIOS backend whose dispatcher maps guest addresses to host functions ("guest functions"
// below). Like translated code, a guest function leaves the next address in pc; the loop calls
// the RFE escape check after each one, as the real dispatcher does.
#pragma once

#include "tests/support/machine_fixture.h"

#include "host/host_video_timing.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/core/irq/psx_irq_internal.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/dispatch/psx_dispatch.h"

#include "runtime/dispatch/psx_bios_backend.h"

typedef void (*GuestFn)(CPUState* cpu);

struct GuestFnEntry {
    u32 addr;
    GuestFn fn;
};

inline GuestFnEntry g_guest_fns[32];
inline int g_guest_fn_count;

inline void guest_fn(u32 addr, GuestFn fn)
{
    for (int i = 0; i < g_guest_fn_count; i++)
        if (g_guest_fns[i].addr == addr) {
            g_guest_fns[i].fn = fn;
            return;
        }
    g_guest_fns[g_guest_fn_count++] = {addr, fn};
}

inline void test_dispatch(CPUState* cpu, u32 pc)
{
    g_psx_dispatch_depth++;
    while (pc) {
        GuestFn fn = nullptr;
        for (int i = 0; i < g_guest_fn_count; i++)
            if (g_guest_fns[i].addr == pc)
                fn = g_guest_fns[i].fn;
        cpu->pc = 0;
        if (fn)
            fn(cpu);
        else
            psx_unknown_dispatch(cpu, pc, pc & 0x1FFFFFFF);
        psx_rfe_escape_check(cpu);
        pc = cpu->pc;
    }
    g_psx_dispatch_depth--;
}

inline const PsxBiosBackend g_test_backend = {nullptr, test_dispatch, nullptr, nullptr, 0, nullptr, 0};

// What a BIOS handler's return does: pop the mode stack, continue at EPC, mark the RFE.
inline void guest_rfe(CPUState* cpu)
{
    u32 sr = cpu->cop0[PSX_COP0_SR];
    cpu->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xF);
    cpu->pc = cpu->cop0[PSX_COP0_EPC];
    psx_rfe_mark_escape();
}

// Points the kernel's exception vector (LUI k0,hi / ADDIU k0,k0,lo) at handler.
inline void set_exception_vector(u32 handler)
{
    u32 hi = (handler >> 16) + ((handler & 0x8000) ? 1 : 0);
    psx_write_word(0x80000080, 0x3C1A0000u | hi);
    psx_write_word(0x80000084, 0x275A0000u | (handler & 0xFFFF));
}

class IrqTest : public MachineTest {
public:
    static constexpr u32 HANDLER = 0x80001000;
    static constexpr u32 RESUME = 0x80010040;

protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        g_psx_vblank_cycles = 564480;
        g_psx_hblank_cycles = 2146;
        psx_cycle_sample_period = 0;
        psx_cycle_sample_hook = nullptr;
        psx_set_midframe_audio_pump(nullptr);
        g_guest_fn_count = 0;
        psx_bios_active = &g_test_backend;
        g_sched_top_level_resume = 0;
        g_idle_skip_enabled = 0;
        cpu.cop0[PSX_COP0_SR] = 0x401; // IEc and IM2, BEV clear
        set_exception_vector(HANDLER);
    }

    void TearDown() override
    {
        psx_bios_active = nullptr;
        MachineTest::TearDown();
    }
};

// A kernel thread table: process block at 0x80000200, TCBs at 0x80000300.
class ThreadTest : public IrqTest {
public:
    static constexpr u32 PROCESS = 0x80000200;
    static constexpr u32 TABLE = 0x80000300;
    static constexpr u32 tcb(int i) { return TABLE + PSX_TCB_SIZE * i; }

protected:
    void SetUp() override
    {
        IrqTest::SetUp();
        psx_write_word(PSX_KERNEL_PROCESS_PTR, PROCESS);
        psx_write_word(PSX_KERNEL_TCB_TABLE, TABLE);
        psx_write_word(PSX_KERNEL_TCB_TABLE_SIZE, 4 * PSX_TCB_SIZE);
        for (int i = 0; i < 4; i++)
            psx_write_word(tcb(i), PSX_TCB_FREE);
        psx_write_word(PROCESS, tcb(0));
        psx_write_word(tcb(0), PSX_TCB_IN_USE);
        g_sched_return_tcb = 0;
    }

    // Makes TCB i runnable with the given resume pc and stack.
    void make_thread(int i, u32 pc, u32 sp)
    {
        psx_write_word(tcb(i), PSX_TCB_IN_USE);
        psx_write_word(tcb(i) + 0x88, pc);
        psx_write_word(tcb(i) + 0x08 + 4 * 29, sp);
        psx_write_word(tcb(i) + 0x94, 0x40C); // SR as saved inside an exception: IEc, IM2 pushed
    }

    // The two threads the switching tests run, with an empty trace: A (TCB 0) runs a from
    // A_PC on the stack at 0x801FFF00, B (TCB 1) runs b from B_PC on the stack at 0x801F0000.
    static constexpr u32 A_PC = 0x80010000, B_PC = 0x80020000;
    void two_threads(GuestFn a, GuestFn b);
};

// Calls ChangeThread(target) the way translated code does.
inline int guest_change_thread(CPUState* cpu, u32 target)
{
    cpu->gpr[4] = 3;
    cpu->gpr[5] = target;
    return psx_syscall(cpu);
}

// A short record of which guest functions ran, in order.
inline char g_trace[64];
inline int g_trace_len;
inline void trace_reset(void)
{
    g_trace_len = 0;
    g_trace[0] = 0;
}
inline void trace(char c)
{
    if (g_trace_len < 63)
        g_trace[g_trace_len++] = c;
    g_trace[g_trace_len] = 0;
}

inline void ThreadTest::two_threads(GuestFn a, GuestFn b)
{
    trace_reset();
    guest_fn(A_PC, a);
    guest_fn(B_PC, b);
    make_thread(0, A_PC, 0x801FFF00);
    make_thread(1, B_PC, 0x801F0000);
}
