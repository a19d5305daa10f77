// Temporary stand-in for the baseline exchange, Replay, Verify and resolution (np_rb_verify.h)
// while they are built beside the episode machine: entering phase 2 records the pending load
// of the load tick, nothing else moves; the intake and step functions do nothing. Deleted
// when the real ones are merged.
#include "netplay/session/np_rb_verify.h"

u8 g_peer_baseline_ok, g_local_post_sent, g_peer_post_ok;

void enter_awaiting_baseline(void)
{
    if (!sknt_rb_is_active(g_rb))
        return;
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_AWAIT_BASELINE);
    g_pending_load_tick = sknt_rb_get_load_tick(g_rb);
    g_pending_load_valid = 1;
}
void apply_stashed_baseline(void) {}
void intake_peer_baseline(int, u32, u32, u32, int, u32, u32) {}
void intake_peer_post(int, u32, u32, u32, u32, u32) {}
void maybe_enter_replay(void) {}
void replay_phase_step(void) {}
int verify_wait_step(void) { return 0; }
void apply_peer_resolved(u32, u32) {}
void resolved_heartbeat_step(void) {}
int post_tip_hold_holdoff_active(void) { return 0; }
u32 hc_provable_through(void) { return 0; }
