// Ending an episode early. For now an abort ends the episode where it stands (aborted, then
// idle) without realigning the machines and without telling the peer; the realigning form
// takes the same path.
#include "netplay/session/np_rb_tip_hold.h"
#include "netplay/session/np_rb_verify.h"

#include <cstdio>

void abort_episode(const char* reason)
{
    if (!g_rb)
        return;
    const int active = sknt_rb_is_active(g_rb);
    std::fprintf(stderr, "corvane: rb episode ABORT epoch=%u phase=%u active=%d reason=%s\n", sknt_rb_get_epoch_id(g_rb),
                 sknt_rb_get_phase(g_rb), active, reason ? reason : "?");
    if (active)
        sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_ABORTED);
    sknt_rb_session_reset(g_rb);
    g_needs_advance = g_episode_snap_applied = g_empty_span_verify_pending = 0;
    g_replay_progress_ms = 0;
    clear_episode_wire_state();
    clear_post_handshake();
    tip_hold_clear_record();
}

void abort_episode_realign(const char* reason) { abort_episode(reason); }
