// Stand-in for what the rollback driver's episodes still lack (tip holds and extensions, the
// ownership chain, platform forks): the presented CPU is the bound one, nothing resimulates,
// nothing holds a recovery rewind back, the step after a replayed frame does nothing; the
// re-replays are recorded. The episode code deletes this file.
#include "netplay/session/netplay_rb_sync.h"

namespace {
PsxNetplayRbSyncCalls s_calls;
} // namespace

CPUState* psx_netplay_rb_cpu_for_present_digest(CPUState* bound) { return bound; }
int psx_netplay_rb_resimulating(void) { return 0; }
int psx_netplay_rb_platform_fork_accepted(u32, u32, u32) { return 0; }
int psx_netplay_rb_pending_load(void) { return 0; }
int psx_netplay_rb_fork_cap_active(void) { return 0; }
u32 psx_netplay_rb_confirmed_remaining(void) { return 0; }

void arm_rereplay_after_load(u32 tick)
{
    s_calls.rereplays++;
    s_calls.rereplay_tick = tick;
}
int tip_extend_keep_live(u32) { return 0; }
void psx_netplay_rb_ownership_step(void) {}
PsxNetplayRbSyncCalls* psx_netplay_rb_sync_calls(void) { return &s_calls; }

// Stands in for the tip hold's commit: nothing is held, nothing commits.
void finalize_tip_hold(void) {}
