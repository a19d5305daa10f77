// A rollback match's side of the running match: the admission of a live tick (the peers'
// inputs taken when they are in, predicted by holding the last one when the scheduler allows),
// the hand-over to the driver while an episode or a load is pending, the local tip produced for
// a tick, the frame finish while the driver resimulates, and the determinism self-test that
// rewinds the host every N ticks.
#include "netplay/session/np_play_rb.h"

#include "netplay/session/netplay.h"
#include "netplay/session/netplay_diag.h"
#include "netplay/session/netplay_rb.h"
#include "netplay/session/np_commit.h"
#include "netplay/session/np_diag.h"
#include "netplay/session/np_rb_reconcile.h"
#include "netplay/session/np_sched.h"
#include "netplay/session/np_state.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/snapshot/netplay_snap.h"

#include <cstdio>

namespace {

constexpr PsxNetPad k_type0_pad{0xFFFF, 0x80, 0x80, 0x80, 0x80, 0, 1};

u32 s_selftest_last;
// The newest tick the local input was produced for (the live tick plus the input delay), and
// the tick whose refused production was last logged.
u32 s_local_frontier, s_refused_logged = u32(-1);
bool s_frontier_valid;

void note_produced(u32 tick)
{
    const u32 through = tick + sknt_session_committed_delay(g_np.session);
    if (!s_frontier_valid || through > s_local_frontier)
        s_local_frontier = through;
    s_frontier_valid = true;
}

// A tick at or below the frontier was played with the input produced then; when the ring no
// longer holds it (aged out), sampling the pad now would give it an input nobody played.
// True with the first such tick the production would fill.
bool lost_below_frontier(u32 tick, u32* lost)
{
    if (!s_frontier_valid)
        return false;
    const u32 last = tick + sknt_session_committed_delay(g_np.session);
    for (u32 t = tick; t <= last && t <= s_local_frontier; t++)
        if (!sknt_session_peek_input(g_np.session, g_np.local_slot, t, nullptr)) {
            *lost = t;
            return true;
        }
    return false;
}

bool has_buttons(const PsxNetPad& pad) { return pad.buttons != 0xFFFF; }

// Tip hold: the tick waits while a re-replay is owed before it, or past the hold's slack for a
// missing remote input or any pressed button.
bool tip_hold_blocks(u32 tick, u32 wire)
{
    const u32 from = psx_netplay_rb_tip_hold_rereplay_from();
    if (from && from < tick) {
        np_sched_set_admit_stall("tip_hold_deferred");
        return true;
    }
    const u32 target = psx_netplay_rb_episode_target();
    if (!target || tick <= target + psx_netplay_rb_tip_hold_invent_slack())
        return false;
    for (int slot = 0; slot < g_np.seats; slot++) {
        if (slot == g_np.local_slot)
            continue;
        SkntInput in{};
        if (!sknt_session_peek_remote_input(g_np.session, slot, wire, &in) || !in.valid) {
            np_sched_set_admit_stall("tip_hold_remote");
            return true;
        }
        if (has_buttons(np_pad_of_input(&in))) {
            np_sched_set_admit_stall("tip_hold_buttons");
            return true;
        }
    }
    SkntInput mine{};
    const bool have_mine = sknt_session_peek_input(g_np.session, g_np.local_slot, wire, &mine) && mine.valid;
    if ((have_mine && has_buttons(np_pad_of_input(&mine))) ||
        (!have_mine && g_np.tip_pad_valid && has_buttons(g_np.tip_pad))) {
        np_sched_set_admit_stall("tip_hold_buttons");
        return true;
    }
    return false;
}

// The pads of tick into the history; false when a missing remote input must wait.
bool fill_history(u32 tick, u32 wire, const SkntSessionStats* st, int window, bool* predicted)
{
    for (int slot = 0; slot < g_np.seats; slot++) {
        SkntInput in{};
        PsxNetPad pad{};
        bool have = false;
        if (slot == g_np.local_slot) {
            if (sknt_session_peek_input(g_np.session, slot, wire, &in) && in.valid)
                pad = np_pad_of_input(&in);
            else
                pad = g_np.tip_pad_valid ? g_np.tip_pad : k_type0_pad;
            have = true;
        } else if (sknt_session_peek_remote_input(g_np.session, slot, wire, &in) && in.valid) {
            np_sched_note_remote_hit(slot, wire);
            pad = np_pad_of_input(&in);
            have = true;
        }
        SkntInputFrame frame{};
        if (have) {
            netplay_ih_pad_to_frame(&pad, tick, 0, &frame);
            sknt_ih_put(&g_np.history, slot, &frame);
            continue;
        }
        const char* text = nullptr;
        if (np_sched_on_remote_miss(slot, tick, wire, st, window, &text))
            return false;
        sknt_ih_invent_hold_last(&g_np.history, slot, tick, &frame);
        *predicted = true;
    }
    return true;
}

int prediction_window(void) { return g_np.prediction < 2 ? 2 : g_np.prediction > 16 ? 16 : g_np.prediction; }

} // namespace

void np_rb_play_reset(void)
{
    s_selftest_last = 0;
    np_rb_forget_local_frontier();
}

void np_rb_forget_local_frontier(void)
{
    s_local_frontier = 0;
    s_frontier_valid = false;
    s_refused_logged = u32(-1);
}

void np_rb_produce_local_tip_for_sim(u32 tick)
{
    if (!g_np.session || !sknt_session_is_running(g_np.session) || sknt_session_sim_tick(g_np.session) != tick ||
        psx_start_bisect_no_replay_produce())
        return;
    u32 lost = 0;
    if (lost_below_frontier(tick, &lost)) {
        if (s_refused_logged != tick) {
            s_refused_logged = tick;
            std::fprintf(stderr, "corvane: rb tip-produce REFUSED sim=%u — the input of tick %u is gone (frontier=%u)\n",
                         tick, lost, s_local_frontier);
        }
        return;
    }
    if (g_np.staged_pad_valid) {
        g_np.tip_pad = g_np.staged_pad;
        psx_netplay_normalize_pad(&g_np.tip_pad);
        g_np.tip_pad_valid = 1;
        np_pad_diag_tip(&g_np.tip_pad, tick, np_sched_wire_for_sim(tick));
    }
    g_np.tip_produced = 0;
    if (sknt_session_prepare_local_tip(g_np.session, tick))
        note_produced(tick);
    g_np.tip_produced = 1;
    g_np.tip_tick = tick;
}

int np_try_admit_rollback(void)
{
    const u32 tick = sknt_session_sim_tick(g_np.session);
    psx_netplay_rb_lockstep_no_invent();
    np_sched_sync_delay_from_session();
    if (!sknt_session_prepare_local_tip(g_np.session, tick)) {
        np_sched_set_admit_stall("prepare_tip");
        return 0;
    }
    note_produced(tick);
    const u32 wire = np_sched_wire_for_sim(tick);
    SkntSessionStats st{};
    sknt_session_get_stats(g_np.session, &st);
    if (np_sched_pre_admit(tick, wire, &st))
        return 0;
    if (psx_netplay_rb_tip_holding() && tip_hold_blocks(tick, wire))
        return 0;
    bool predicted = false;
    if (!fill_history(tick, wire, &st, prediction_window(), &predicted))
        return 0;
    np_sched_post_admit(predicted ? 1 : 0);
    np_publish_hist_sio(tick);
    g_np.admitted = 1;
    return 1;
}

int np_rb_driver_admits(void)
{
    if (!g_np.rollback || g_np.sync_phase != 0)
        return 0;
    const int pending = psx_netplay_rb_load_pending();
    return (psx_netplay_rb_active() || pending) && !(psx_netplay_rb_tip_holding() && !pending);
}

int np_rb_admit_driver(void)
{
    g_np.admitted = 0;
    const int r = psx_netplay_rb_try_admit();
    if (r)
        np_rb_produce_local_tip_for_sim(sknt_session_sim_tick(g_np.session));
    return r;
}

void np_rb_finish_resim_frame(void)
{
    const u32 tick = sknt_session_sim_tick(g_np.session);
    sknt_session_pump(g_np.session);
    np_rollback_reconcile_wire();
    np_rb_produce_local_tip_for_sim(tick);
    psx_netplay_rb_pump();
    psx_netplay_rb_ownership_step();
    psx_netplay_rb_finish_frame();
    np_emit_frame_commit(tick);
    np_cd_bisect_tick(tick);
    np_drain_peer_frame_commits();
}

void np_rb_det_selftest(u32 tick)
{
    static const int64_t every = psx_switch_int("PSX_RB_DET_SELFTEST");
    if (every <= 0 || !g_np.is_host || tick <= 63 || tick - s_selftest_last < u64(every) ||
        psx_netplay_rb_active() || psx_netplay_rb_tip_holding() || psx_netplay_rb_load_pending())
        return;
    // Once a watermark is agreed, ticks 16 back lie behind it on both peers, and a follower
    // refuses a load behind its agreed tip: rewind to that tip instead, waiting while a peer's
    // watermark could still pass it.
    u32 mismatch = tick - 16;
    if (psx_netplay_rb_agreed_valid()) {
        u32 tip = 0;
        if (!psx_netplay_rb_settled_tip(tick, &tip))
            return;
        mismatch = tip + 1;
    }
    s_selftest_last = tick;
    std::fprintf(stderr, "corvane: rb det-selftest rewind mismatch=%u\n", mismatch);
    psx_netplay_rb_begin_rewind(mismatch, g_np.seats > 1 ? 1 : 0);
}

int psx_netplay_live_realign_admit(void)
{
    if (!g_np.active || !g_np.session || !g_np.rollback || g_np.sync_phase != 0 || g_np.admitted)
        return 1;
    return np_try_admit_rollback();
}
