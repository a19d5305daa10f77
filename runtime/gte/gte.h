// Entry points of the geometry coprocessor (COP2) for translated code, the interpreter and
// the rest of the runtime. The 64 registers live in CPUState.gte_data/gte_ctrl, always in
// canonical form, so a plain copy of those words captures the whole coprocessor.
// Owns the projection-command hook and the replay sandbox flag.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Installed by projection capture: runs before RTPS/RTPT with (cpu, command word, charge flag);
// a non-zero answer restores control words 0-7 after the command.
typedef int (*psx_projection_command_fn)(CPUState* cpu, u32 cmd, int charge);
extern psx_projection_command_fn g_psx_projection_command;

// Commands. gte_execute charges the command's cycles (flags' low byte is forced to 1);
// psx_hle_gte_execute does not. gte_execute_impl returns the new GTE ready cycle when charging.
void gte_execute(CPUState* cpu, u32 cmd, u32 flags = 0);
void psx_hle_gte_execute(CPUState* cpu, u32 cmd);
u64 gte_execute_impl(CPUState* cpu, u32 cmd, int charge);

// Register reads and writes (index above 31: reads 0, writes ignored).
u32 gte_read_data(CPUState* cpu, u32 index);
void gte_write_data(CPUState* cpu, u32 index, u32 value);
u32 gte_read_ctrl(CPUState* cpu, u32 index);
void gte_write_ctrl(CPUState* cpu, u32 index, u32 value);

// Brings all 64 backing words into canonical form.
void gte_cpu_canonicalize_backing(CPUState* cpu);
// After a machine state restore: canonicalise and drop every precise datum.
void gte_canonicalize_cpu_state(CPUState* cpu);

// Replay sandbox (shadow replay of overlay modules): results stay exact, side effects stop.
int gte_replay_side_effects_begin();
void gte_replay_side_effects_end();
extern u8 g_gte_replay_sandbox; // read on every projected command: written only by the two above
inline int gte_replay_sandbox_active() { return g_gte_replay_sandbox; }

int gte_get_exec_count();

// COP2 instructions as the interpreter and translated code run them, interlocks included.
// rt/rd are the instruction's register fields; pc is the guest address of the instruction.
void gte_cop2_mfc2(CPUState* cpu, u32 rt, u32 rd);
void gte_cop2_cfc2(CPUState* cpu, u32 rt, u32 rd);
void gte_cop2_mtc2(CPUState* cpu, u32 rt, u32 rd);
void gte_cop2_ctc2(CPUState* cpu, u32 rt, u32 rd);
void gte_cop2_lwc2(CPUState* cpu, u32 rt, u32 address);
void gte_cop2_swc2(CPUState* cpu, u32 rt, u32 address, u32 pc);
