// BIOS high-level emulation: the kernel event calls (B 07h-0Dh) done on the guest's event
// control blocks by host code with fixed cycle costs, the one-time skip of the boot
// shell, and a history ring of every A/B/C vector call while the hook is installed.
// Start-up plans and configures it per boot; the dispatcher calls the hook.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct PsxBiosHleRequest {
    u32 calls_wanted;
    u32 keep_intro;
    u32 boot_skip_wanted;
    u32 has_deliver_event_anchor;
    u32 has_shell_entry_anchor;
    u32 boot_skip_permitted;
};

struct PsxBiosHlePlan {
    u32 calls_on;
    u32 boot_skip_on;
    u32 calls_unavailable;
    u32 boot_skip_unavailable;
};

struct PsxHleRecord {
    u64 seq;
    u64 first_cycle;
    u64 last_cycle;
    u32 vector;   // 0xA0, 0xB0, 0xC0, or the shell entry anchor for a shell skip
    u32 function; // t1; 0 for a shell skip
    u32 a0, a1, a2, a3;
    u32 ra;
    u32 result;
    u32 repeat;
    u32 thread;
    u8 tier; // 0 left to the BIOS, 1 handled here, 2 shell skipped
    u8 in_exception;
};

enum { PSX_HLE_RING_SIZE = 16384 };

void psx_bios_hle_plan(PsxBiosHlePlan* plan, const PsxBiosHleRequest* request);
void psx_bios_hle_configure(int calls, int boot_skip);
// The dispatcher's hook: 1 when the call was handled (continue at ra).
int bios_hle_dispatch(CPUState* cpu, u32 phys);
int psx_bios_hle_enabled(void);
int psx_bios_hle_boot_skip_enabled(void);
int psx_bios_hle_boot_turbo_active(void);
const char* psx_bios_hle_backend_name(void);
u64 psx_hle_ring_seq(void);
// The record of a sequence number; null when not yet written or overwritten.
const PsxHleRecord* psx_hle_ring_entry(u64 seq);
