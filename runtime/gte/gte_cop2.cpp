// The COP2 register-move instructions (MFC2, CFC2, MTC2, CTC2, LWC2, SWC2) as one routine
// each, with the GTE interlocks, so the interpreter and translated code share one meaning.
// Called by the interpreter's COP2/LWC2/SWC2 cases and by generated code.
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_precision.h"

void gte_cop2_mfc2(CPUState* cpu, u32 rt, u32 rd) {
    psx_gte_read(cpu, rt);
    u32 v = gte_read_data(cpu, rd);
    if (rt != 0)
        cpu->gpr[rt] = v;
}

void gte_cop2_cfc2(CPUState* cpu, u32 rt, u32 rd) {
    psx_gte_read(cpu, rt);
    u32 v = gte_read_ctrl(cpu, rd);
    if (rt != 0)
        cpu->gpr[rt] = v;
}

void gte_cop2_mtc2(CPUState* cpu, u32 rt, u32 rd) {
    psx_gte_stall(cpu);
    gte_write_data(cpu, rd, cpu->gpr[rt]);
}

void gte_cop2_ctc2(CPUState* cpu, u32 rt, u32 rd) {
    psx_gte_stall(cpu);
    gte_write_ctrl(cpu, rd, cpu->gpr[rt]);
}

void gte_cop2_lwc2(CPUState* cpu, u32 rt, u32 address) {
    psx_gte_stall(cpu);
    gte_write_data(cpu, rt, psx_cyc_lwc2_read(cpu, address));
}

void gte_cop2_swc2(CPUState* cpu, u32 rt, u32 address, u32 pc) {
    psx_gte_stall(cpu);
    g_debug_last_store_pc = pc;
    cpu->write_word(address, gte_read_data(cpu, rt));
    gte_precision_store_word(address, rt);
}
