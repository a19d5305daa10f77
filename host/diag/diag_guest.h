// What the run's diagnostic files show of the guest machine, shared by the crash report and
// the freeze heartbeat and dumps: the peek addresses taken from the CPU (around ra and s0,
// and the target of the J or JAL before ra), the bytes of a peek from the scratchpad or RAM,
// and the CPU members. Reads only; safe inside a signal handler.
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"

struct DiagPeekAddrs {
    u32 ra; // (ra & ~3) - 32, or ra & ~3 below 32
    u32 s0; // (s0 & ~3) - 16, or s0 & ~3 below 16
    u32 jal; // the jump target, when has_jal
    int has_jal; // the word before the delay slot of ra is a J or JAL, read whole
};

// The peek addresses from cpu; all 0 (and no jump target) when cpu is null.
void diag_peek_addrs(const CPUState* cpu, DiagPeekAddrs* out);
// The bytes of a peek of wanted bytes at guest address: from the scratchpad when the address
// lies in it, else from RAM below physical 0x800000 (within the RAM mask), shortened at the
// end of that memory; 0 bytes elsewhere. Returns the count, *bytes their start.
u32 diag_peek_bytes(u32 address, u32 wanted, const u8** bytes);
// Appends one peek object {"addr":"0x%08X","len":N,"hex":"..."} (compact) under key, with a
// comma before it when with_comma. Returns 1 when it fitted.
int diag_append_peek(
    char* buffer, size_t capacity, size_t* length, const char* key, u32 address, u32 wanted, int with_comma);
// Appends the CPU's registers as compact members "pc","hi","lo","sr","cause","epc","iec",
// "im2","gpr":[...] (all zero when cpu is null), without braces.
int diag_append_cpu_members(char* buffer, size_t capacity, size_t* length, const CPUState* cpu);
