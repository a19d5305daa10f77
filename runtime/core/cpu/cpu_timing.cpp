// CPU timing model: out-of-line step and loads, the timed slow loads through the bus,
// byte and LWC2 loads, multiply/divide and GTE interlocks, the timing tables, and the
// boot and restore state of CPUState's timing fields. The rules themselves live inline in
// cpu_timing_inline.h and cpu_insn_inline.h, so generated code runs the same code.
#include "runtime/core/cpu/cpu_timing.h"

#include <cstring>

#include "debug/debug_server.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/cpu_insn_inline.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/interp/interp.h"

const u8 PSX_MULT_TAB24[32] = {
    14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, // 0-11 leading zeros
    10, 10, 10, 10, 10, 10, 10, 10, 10,             // 12-20
    7,  7,  7,                                      // 21-23
    0,  0,  0,  0,  0,  0,  0,  0,
};

const u8 PSX_GTE_LAT_M1[64] = {
    14, 14, 0, 0,  0,  0, 7, 0,  0, 0,  0,  0,  5,  0, 0,  0,  // 0x00
    7,  7,  7, 18, 12, 0, 43, 0, 0, 0,  7,  16, 10, 0, 13, 0,  // 0x10
    29, 0,  0, 0,  0,  0, 0, 0,  4, 7,  16, 0,  0,  4, 4,  0,  // 0x20
    22, 0,  0, 0,  0,  0, 0, 0,  0, 0,  0,  0,  0,  4, 4,  38, // 0x30
};

int g_psx_load_delay = -1;

int psx_load_delay_enabled(void)
{
    if (g_psx_load_delay < 0)
        g_psx_load_delay = psx_switch_on("PSX_LOAD_DELAY");
    return g_psx_load_delay;
}

int psx_poll_proof_cycles(void) { return int(psx_switch_int("PSX_POLL_PROOF")); }

void psx_cyc_step(CPUState* cpu, u32 reg_mask) { psx_cyc_step_inl(cpu, reg_mask); }

void psx_cyc_readmem(CPUState* cpu, u32 phys, u32 size, u32 base, u32 rt)
{
    if ((phys & 0x1FFFFC00u) == 0x1F800000u) { // the scratchpad: no latency, nothing charged
        psx_load_access_with(cpu, rt, 0, [](u32) PSX_INLINE_LAMBDA {});
        return;
    }
    psx_load_access_with(cpu, rt, base + psx_mmio_read_wait(phys, size), [](u32 n) PSX_INLINE_LAMBDA { psx_cpu_charge(n); });
    if (phys <= 0x7FFFFFu && !g_ls_replay_active) {
        int extra = psx_poll_proof_cycles();
        if (extra >= 1)
            psx_cpu_charge((u32)extra);
    }
}

void psx_cyc_load_timing(CPUState* cpu, u32 addr, u32 size, u32 rt, u32 reg_mask)
{
    if (!psx_load_delay_enabled())
        return;
    psx_load_issue_with(cpu, rt, PsxNamedMask{reg_mask}, []() PSX_INLINE_LAMBDA { psx_cyc_charge_inl(1); });
    psx_cyc_readmem(cpu, addr & 0x1FFFFFFFu, size, 2, rt);
}

u32 psx_cyc_load_word(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask)
{
    return psx_cyc_load_word_inl(cpu, addr, rt, reg_mask);
}

u16 psx_cyc_load_half(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask)
{
    return psx_cyc_load_half_inl(cpu, addr, rt, reg_mask);
}

u32 psx_cyc_load_word_slow(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask)
{
    psx_cyc_load_timing(cpu, addr, 4, rt, reg_mask);
    return psx_read_word(addr);
}

u16 psx_cyc_load_half_slow(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask)
{
    psx_cyc_load_timing(cpu, addr, 2, rt, reg_mask);
    return (u16)psx_read_half(addr);
}

void psx_cyc_load_word_timing_only(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask)
{
    psx_cyc_load_timing(cpu, addr, 4, rt, reg_mask);
}

u8 psx_cyc_load_byte(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask)
{
    psx_cyc_load_timing(cpu, addr, 1, rt, reg_mask);
    return psx_cyc_byte_value(addr);
}

u8 psx_cyc_byte_value(u32 addr)
{
    if (g_ls_replay_active || g_ls_mode)
        return (u8)psx_read_byte(addr);
    u32 phys = addr & 0x1FFFFFFFu;
    if (addr < 0xC0000000u && !g_ds_recording && !g_ram_read_watch_active && g_dma_exec_depth <= 0 &&
        phys <= 0x7FFFFFu)
        return g_psx_ram[phys & g_psx_ram_mask];
    return (u8)psx_read_byte(addr);
}

u32 psx_cyc_lwc2_read(CPUState* cpu, u32 addr)
{
    u32 phys = addr & 0x1FFFFFFFu;
    psx_cyc_readmem(cpu, phys, 4, 1, PSX_LOAD_NONE);
    if (g_ls_replay_active || g_ls_mode || addr >= 0xC0000000u || g_dma_exec_depth > 0 ||
        phys > 0x7FFFFFu || g_ram_read_watch_active || g_ds_recording)
        return psx_read_word(addr);
    u32 off = phys & g_psx_ram_mask;
    if (off > g_psx_ram_mask - 3)
        return psx_read_word(addr);
    u32 v;
    std::memcpy(&v, g_psx_ram + off, 4);
    return v;
}

u32 psx_mult_latency_s(u32 rs) { return psx_mult_latency_s_inl(rs); }
u32 psx_mult_latency_u(u32 rs) { return psx_mult_latency_u_inl(rs); }
void psx_muldiv_set(CPUState* cpu, u32 latency) { psx_muldiv_set_inl(cpu, latency); }
void psx_muldiv_stall(CPUState* cpu) { psx_muldiv_stall_inl(cpu); }

u32 psx_gte_cmd_latency(u32 opcode) { return PSX_GTE_LAT_M1[opcode & 0x3F]; }

void psx_gte_stall(CPUState* cpu) { psx_gte_stall_inl(cpu); }

void psx_gte_set(CPUState* cpu, u32 latency) { psx_gte_set_inl(cpu, latency); }

void psx_gte_read(CPUState* cpu, u32 rt)
{
    psx_cyc_batch_flush();
    if (cpu->gte_ready > psx_cycle_count) {
        u32 w = (u32)(cpu->gte_ready - psx_cycle_count);
        cpu->load_latency = w;
        psx_advance_cycles(w);
    } else {
        cpu->load_latency = 0;
    }
    cpu->load_pending = (u8)rt;
}

void psx_cpu_state_boot(CPUState* cpu)
{
    std::memset(cpu, 0, sizeof *cpu);
    cpu->load_pending = PSX_LOAD_NONE;
    psx_icache_reset();
    // What the interpreter carries between blocks belongs to the machine before this boot: a load
    // still in its delay slot would land in a register of the new one, and its interrupt pump,
    // counted in instructions since the last one, would fire where a fresh process's does not
    // (a rematch's boot would then part from the other peer's).
    dirty_ram_ld_delay_discard();
    dirty_ram_irq_ambient_resync_after_restore();
    cpu->read_word = psx_read_word;
    cpu->write_word = psx_write_word;
    cpu->read_half = psx_read_half;
    cpu->write_half = psx_write_half;
    cpu->read_byte = psx_read_byte;
    cpu->write_byte = psx_write_byte;
    cpu->pc = 0xBFC00000u;
    cpu->cop0[PSX_COP0_SR] = 0x00400000u;
    cpu->gte_data[31] = 32; // LZCR of LZCS 0, as every restore and the GTE itself read it
}

void psx_cpu_timing_reset_after_restore(CPUState* cpu)
{
    cpu->muldiv_ready = psx_cycle_count;
    cpu->gte_ready = psx_cycle_count;
    std::memset(psx_load_credit_table(cpu), 0, 33);
    cpu->load_active = 0;
    cpu->load_latency = 0;
    cpu->load_last = PSX_LOAD_NONE;
    cpu->load_pending = PSX_LOAD_NONE;
}
