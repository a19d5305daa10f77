// What the render-pass files share among themselves (render_pass_txn.cpp: transactions and
// pairs; render_pass_checkpoint.cpp: the saved machine and its hash; render_pass_policy.cpp:
// reads, stores and VRAM writes; render_pass_mods.cpp: the mod interface). Tests include it
// for the test hooks at the end.
#pragma once

#include <csetjmp>

#include "render/pipeline/render_pass.h"
#include "render/pipeline/render_pass_ops.h"

// Transaction kinds: -1 pass, -2 local view, 0/1 stereo eyes, 2/3 local-pair eyes.
enum { RP_KIND_PASS = -1, RP_KIND_LOCAL_VIEW = -2 };
// Status kinds: 0 pass, 1 stereo, 2 local view, 3 local pair.
enum { RP_STATUS_PASS = 0, RP_STATUS_STEREO = 1, RP_STATUS_LOCAL_VIEW = 2, RP_STATUS_LOCAL_PAIR = 3 };

extern RenderPassStats s_stats;
extern RenderPassAttempt s_attempt;
extern RenderStereoStats s_stereo;
extern u8 s_nesting;
extern CPUState* s_pass_cpu;
extern int s_abort_armed;
extern jmp_buf s_abort_jmp;
extern char s_abort_detail[192];
extern u8 s_device_read_fault;
extern u8 s_local_scope;
extern u32 s_restored_valid;
extern u8 s_open_generation;
extern u64 s_plan_serial;
extern u32 s_plan_period;
extern u8 s_netplay_allowed;
extern u8 s_pair_busy;
extern u32 s_pair_retry;
extern const char* s_checkpoint_failure;

int render_transaction(CPUState* ctx, const ZUDIvaRenderRect* rect, RenderPassCallback cb, void* user, int kind);
int render_pair(CPUState* ctx, const ZUDIvaRenderRect* rect, RenderPassCallback cb, void* user, int local);
int transaction_status(int status_kind);

// The saved machine (render_pass_checkpoint.cpp).
int checkpoint_save(CPUState* ctx);
void checkpoint_restore(CPUState* ctx);
int verify_on(void);
u64 state_hash(CPUState* ctx);
int nesting_balanced(void);
int nesting_describe(int saved_bb_defer);
void render_pass_forget_watchdog(void);

// Test hooks: forget the cached switches (verification, watchdog) so the next transaction
// reads them again; and spoil the next restore after it: what 0 flips one RAM byte, 1 moves
// the guest store counter.
void render_pass_test_forget_switches(void);
void render_pass_test_spoil_next_restore(int what = 0);
