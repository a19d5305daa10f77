// CPU traps of translated code and the interpreter that cannot continue (BREAK, overflow,
// misaligned access), the fallback for a dispatch target without code (trampoline
// resolution, then a recorded miss), and the one way these stop the process: a line in
// "psx_crash.txt" and the fatal halt.
#include <cstdio>
#include <string>

#include "debug/debug_server.h"
#include "host/diag/psx_crash_trace.h"
#include "host/psx_fatal.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_switches.h"

// Turns guest conditions that cannot be executed into a message and a stop, and tries to rescue
// dispatches that found no code. The trap entry points format their registers and end in
// trap_crash. psx_unknown_dispatch is the one with ways out: it may leave an exception, follow a
// small jump stub by decoding its instructions from guest memory, or record the miss and leave pc
// at 0. The resolvers match exact instruction patterns, and anything that differs counts as
// unresolved.
u64 g_unknown_dispatch_sentinel_outside;

void trap_crash(const char* message)
{
    // The note comes first because the halt does not come back; misaligned_target, declared
    // noreturn, relies on that.
    psx_crash_note(message);
    psx_fatal_halt(message);
}

// Wraps the member read as a plain function, the shape parity_trace_record takes for its reader
// argument.
u32 traps_parity_rw(CPUState* cpu, u32 addr) { return cpu->read_word(addr); }

void psx_break(CPUState* cpu, u32 code, u32 pc)
{
    char msg[64];
    std::snprintf(msg, sizeof msg, "BREAK @ PC=0x%08X, code=0x%05X", pc, code);
    trap_crash(msg);
}

void psx_arith_overflow(CPUState* cpu)
{
    char msg[48];
    std::snprintf(msg, sizeof msg, "OVERFLOW @ PC=0x%08X", cpu->pc);
    trap_crash(msg);
}

void psx_unaligned_access(CPUState* cpu, u32 addr, u32 pc)
{
    char msg[1024];
    const u32* g = cpu->gpr;
    int n = std::snprintf(msg, sizeof msg,
                          "ADEL: addr=0x%08X PC=0x%08X ra=0x%08X v0=0x%08X a0=0x%08X t9=0x%08X (hit #%d)\n"
                          "  Callback table at 0x800DFEE0:",
                          addr, pc, g[31], g[2], g[4], g[25], 1);
    // snprintf returns the length it wanted, not what it wrote, so n can pass the buffer size; the
    // bound on n keeps msg + n inside and the remaining size from wrapping. The 11 words end at
    // 0x800DFF08, right before the mask word at 0x800DFF0C.
    for (int i = 0; i < 11 && n > 0 && n < (int)sizeof msg; i++)
        n += std::snprintf(msg + n, sizeof msg - n, " [%d]=0x%08X", i, cpu->read_word(0x800DFEE0u + 4 * i));
    if (n > 0 && n < (int)sizeof msg)
        std::snprintf(msg + n, sizeof msg - n, "\n  Mask=0x%08X s0=0x%08X s1=0x%08X s2=0x%08X",
                      cpu->read_word(0x800DFF0Cu), g[16], g[17], g[18]);
    trap_crash(msg);
}

static void appendf(std::string& out, const char* fmt, u32 a, u32 b = 0)
{
    char line[128];
    std::snprintf(line, sizeof line, fmt, a, b);
    out += line;
}

// Builds the misaligned-target report; the caller stops the process with it.
static std::string misaligned_report(CPUState* cpu, u32 a, u32 p)
{
    const u32* g = cpu->gpr;
    char head[768];
    std::snprintf(head, sizeof head,
                  "DISPATCH FATAL: misaligned target 0x%08X\n  aligned form: 0x%08X\n  physical:     0x%08X\n"
                  "  cpu->pc:      0x%08X\n  $ra:          0x%08X\n  $t9:          0x%08X\n  $v0:          0x%08X\n"
                  "  $a0:          0x%08X\n  $a1:          0x%08X\n  $a2:          0x%08X\n  $a3:          0x%08X\n"
                  "  COP0_EPC:     0x%08X\n  COP0_SR:      0x%08X\n  COP0_Cause:   0x%08X\n",
                  a, a & ~3u, p, cpu->pc, g[31], g[25], g[2], g[4], g[5], g[6], g[7], cpu->cop0[PSX_COP0_EPC],
                  cpu->cop0[PSX_COP0_SR], cpu->cop0[PSX_COP0_CAUSE]);
    std::string out = head;
    char tail[96];
    std::snprintf(tail, sizeof tail, "\n  dispatch_tail (last %d of %llu):\n", 0, 0ull);
    out += tail;
    // Searches RAM for words holding the bad target or its aligned form, to show where the pointer
    // may have been loaded from. Each search stops at 16 hits, which also bounds the report.
    const u32 wanted[2] = {a, a & ~3u};
    for (u32 w : wanted) {
        appendf(out, "\n  RAM scan for 0x%08X:\n", w);
        int found = 0;
        // The test on off + 3 keeps the whole word inside RAM: with a mask of 0x1FFFFF the last
        // word read is at offset 0x1FFFFC.
        for (u32 off = 0; off + 3 <= g_psx_ram_mask && found < 16; off += 4)
            if (cpu->read_word(0x80000000u + off) == w) {
                appendf(out, "    RAM[0x%08X] = 0x%08X\n", 0x80000000u + off, w);
                found++;
            }
        if (!found)
            out += "    (not found in live PSX RAM)\n";
    }
    // This cap plus the terminator is exactly the 16385 bytes of the caller's buffer.
    if (out.size() > 16384)
        out.resize(16384);
    return out;
}

[[noreturn]] static void misaligned_target(CPUState* cpu, u32 a, u32 p)
{
    char report[16385];
    {
        std::string text = misaligned_report(cpu, a, p);
        std::snprintf(report, sizeof report, "%s", text.c_str());
    } // the string is gone before the process stops
    std::fputs(report, stderr);
    trap_crash(report);
}

// The step through s16 copies bit 15 upward: 0xFFFC becomes 0xFFFFFFFC, so adding it subtracts 4
// in u32 arithmetic.
static inline u32 sext16(u32 w) { return (u32)(s32)(s16)(w & 0xFFFF); }
static inline u32 rs_of(u32 w) { return (w >> 21) & 31; }
static inline u32 rt_of(u32 w) { return (w >> 16) & 31; }
static inline u32 rd_of(u32 w) { return (w >> 11) & 31; }
// Compares the whole word, so stray bits in the unused fields are refused. For register 31 the
// match is 0x03E00008.
static inline int is_jr(u32 w, u32 r) { return w == ((r << 21) | 8); }

// A table jump: LUI/ORI-or-ADDIU v, SLL x,i,2, ADDU v,v,x, LW v,off(v), JR v. The entry
// is read at base + 4*i + off: the LW's offset is part of the address.
static int resolve_jump_table(CPUState* cpu, u32 a, u32 v, u32 base, u32 w2, u32* out)
{
    u32 w3 = cpu->read_word(a + 12), w4 = cpu->read_word(a + 16), w5 = cpu->read_word(a + 20);
    // Accepts only SLL with a shift of 2, the scale of a table of 4-byte entries.
    if ((w2 & 0xFFE0003F) != 0 || ((w2 >> 6) & 31) != 2)
        return 0;
    u32 x = rd_of(w2), i = rt_of(w2);
    u32 f3 = w3 & 0xFC0007FF;
    // ADD and ADDU are both accepted, with the operands in either order, but the sum must land in
    // v, since the following LW uses v as its base.
    int add = (f3 == 0x20 || f3 == 0x21) && rd_of(w3) == v &&
              ((rs_of(w3) == v && rt_of(w3) == x) || (rs_of(w3) == x && rt_of(w3) == v));
    if (!add || (w4 >> 26) != 0x23 || rs_of(w4) != v || rt_of(w4) != v)
        return 0;
    // One NOP may stand between the LW and the JR, as the R3000 load delay calls for. With base
    // 0x80010000, index 3 and offset 0x10, the entry is read at 0x8001001C.
    if (!is_jr(w5, v) && !(w5 == 0 && is_jr(cpu->read_word(a + 24), v)))
        return 0;
    *out = cpu->read_word(base + 4 * cpu->gpr[i] + sext16(w4));
    return 1;
}

static int resolve_trampoline(CPUState* cpu, u32 a, u32* out)
{
    u32 w0 = cpu->read_word(a), w1 = cpu->read_word(a + 4), w2 = cpu->read_word(a + 8);
    if ((w0 & 0xFC1FFFFF) == 8) { // JR rs
        *out = cpu->gpr[rs_of(w0)];
        return 1;
    }
    // J keeps the top four address bits and replaces the rest: at 0x80010000 the word 0x08008000
    // leads to 0x80020000.
    if ((w0 >> 26) == 2) { // J
        *out = (a & 0xF0000000) + (w0 & 0x03FFFFFF) * 4;
        return 1;
    }
    if ((w0 & 0xFFE00000) == 0x24000000 && is_jr(w1, rt_of(w0))) { // ADDIU rt, r0, imm; JR rt
        *out = sext16(w0);
        // The word after the JR is its delay slot and takes effect before the target runs, so its
        // register load is applied here. A stub with 0xA0 as target and 0x24090015 in the slot
        // leaves 0x15 in register 9. Register 0 is left out because it must stay zero.
        if ((w2 & 0xFFE00000) == 0x24000000 && rt_of(w2))
            cpu->gpr[rt_of(w2)] = sext16(w2);
        return 1;
    }
    if ((w0 & 0xFFE00000) == 0x3C000000) { // LUI v, hi
        u32 v = rt_of(w0);
        u32 op1 = w1 >> 26;
        if (rs_of(w1) != v || rt_of(w1) != v || (op1 != 0x0D && op1 != 0x09))
            return 0;
        // ORI fills the low half, while ADDIU adds a signed value and can borrow from the high
        // half: hi 0x8002 with lo 0x8000 gives 0x80028000 for ORI but 0x80018000 for ADDIU.
        u32 value = op1 == 0x0D ? ((w0 << 16) | (w1 & 0xFFFF)) : ((w0 << 16) + sext16(w1));
        if (is_jr(w2, v)) {
            *out = value;
            return 1;
        }
        return resolve_jump_table(cpu, a, v, value, w2, out);
    }
    return 0;
}

void psx_unknown_dispatch(CPUState* cpu, u32 a, u32 p)
{
    if (a == PSX_EXC_SENTINEL) {
        if (in_exception) {
            // Inside an exception the sentinel means that the handler has finished; pc is cleared
            // before the jump because nothing after it runs. Outside one it is only counted, and
            // the checks below go on with it.
            cpu->pc = 0;
            psx_exception_longjmp();
        }
        g_unknown_dispatch_sentinel_outside++;
    }
    if (a == 0 || p == 0xE10) {
        cpu->pc = 0;
        return;
    }
    // Tested before the resolver, which reads instruction words at a and needs it word-aligned.
    if (a & 3)
        misaligned_target(cpu, a, p);
    u32 target = 0;
    if (resolve_trampoline(cpu, a, &target)) {
        cpu->pc = target;
        return;
    }
    // Recorded before the switch is looked at, so a miss leaves its trace whether the process then
    // stops or carries on with pc 0.
    psx_unknown_dispatch_record(a, p, cpu->gpr[31], cpu->gpr[4], cpu->gpr[5]);
    if (!psx_switch_on("PSX_FAIL_FAST_UNKNOWN_DISPATCH")) {
        cpu->pc = 0;
        return;
    }
    psx_crash_trace_dump("fail_fast_unknown_dispatch", nullptr);
    char msg[512];
    std::snprintf(msg, sizeof msg,
                  "FAIL-FAST unknown dispatch: addr=0x%08X phys=0x%08X ra=0x%08X a0=0x%08X a1=0x%08X — see "
                  "psx_last_run_report.json\n(recompiler discovery gap: if addr is BIOS ROM, seed it — "
                  "recompiler/seeds/ — and regen; PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 to survive-and-log instead)\n",
                  a, p, cpu->gpr[31], cpu->gpr[4], cpu->gpr[5]);
    std::fputs(msg, stderr);
    trap_crash(msg);
}
