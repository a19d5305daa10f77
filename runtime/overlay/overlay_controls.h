// The controls of native overlay execution: the native switch, the block list of functions
// that never run natively, the interrupt-check suppression settings native code obeys and
// shadow (diff) mode. Start-up seeds them from its switches (overlay_loader_apply_switches);
// the game configuration, the debug server and render passes change them later. The
// dispatcher reads them. Main thread (start-up's overlay worker before the guest starts).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

enum { OVERLAY_NATIVE_BLOCK_CAP = 64 };

// The switch as 0 or 1.
int overlay_loader_set_native_exec(int on);
int overlay_loader_get_native_exec(void);

// Adds a guest address's physical address: the new count, the old count when it is listed
// already, -1 when 64 are listed.
int overlay_loader_native_block_add(u32 addr);
void overlay_loader_native_block_clear(void);
// Copies min(count, cap) physical addresses into out and returns the count.
int overlay_loader_native_block_list(u32* out, int cap);
u64 overlay_loader_native_block_hits(void);
// Adds every non-zero address of a list (C notation, separated by commas, spaces or tabs;
// a word that is no number is skipped) and returns the count.
int overlay_loader_native_block_seed(const char* list);
// 1 (one hit counted) when the guest address's physical address is listed.
int overlay_native_blocked(u32 addr);

// Interrupt checks inside native code. rate_limit 0 with suppression on suppresses every
// check; a budget of 0 means none; last_check_cycle all ones means no check yet.
struct OverlayIrqControls {
    int suppress;
    u32 rate_limit;
    u32 call_counter;
    u64 suppressed;
    u32 cycle_budget;
    u64 last_check_cycle;
    int skip_cdrom_only;
    int defer_cdrom;
    int post_call_pump;
};
OverlayIrqControls* overlay_irq_controls(void);
// Sets suppression and its rate limit and clears the call and suppressed counts; returns
// the flag as 0 or 1.
int overlay_loader_set_irq_suppress(int on, u32 rate_limit);
void overlay_loader_get_irq_suppress(int* on, u32* rate_limit, u64* suppressed);

// Shadow mode; address 0 compares every candidate, else one guest function.
int overlay_loader_set_diff_mode(int on);
int overlay_loader_diff_mode(void);
void overlay_loader_set_diff_address(u32 addr);
u32 overlay_loader_diff_address(void);

// Start-up's switches after the image warm-up, in order: PSX_NATIVE_BLOCK,
// PSX_OVERLAY_NATIVE_OFF, the PSX_OVERLAY_IRQ_ ones, PSX_OVERLAY_DIFF and
// PSX_OVERLAY_DIFF_ADDR; each one set records its message as the last message.
void overlay_loader_apply_switches(void);
// Every control back to its start (tests).
void overlay_controls_reset(void);
