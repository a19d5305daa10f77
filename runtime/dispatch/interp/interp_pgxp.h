// The interpreter's PGXP notifications (interp_pgxp.cpp): while PGXP is active every
// instruction runs through the one-instruction path, and after it the matching PGXP hook
// gets the values the instruction used and made. Internal to the interpreter.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/dispatch/mips_decode.h"

namespace interp_internal {

// The operand values an instruction reads, taken before it runs (a load in flight that
// lands first already counted).
struct PgxpOperands {
    u32 rs, rt;
};
PgxpOperands pgxp_operands(const CPUState* cpu, u32 word);
// The notification of an instruction that completed without an exception.
void pgxp_notify(CPUState* cpu, u32 word, MipsOp op, const PgxpOperands& in);

} // namespace interp_internal
