// The running match: the session pump with the content agreement, the frame commits and the
// synchronised exchanges, the admission of the next guest frame (delay-sync with starvation,
// or a rollback match's, np_play_rb.cpp), the end of a frame (a rollback match's pump,
// snapshot request and poll, and the frames the driver resimulates), the snapshot poll at the
// interrupt check and the catch-up budget.
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_diag.h"
#include "netplay/session/netplay_rb.h"
#include "netplay/session/np_commit.h"
#include "netplay/session/np_diag.h"
#include "netplay/session/np_play_rb.h"
#include "netplay/session/np_rb_reconcile.h"
#include "netplay/session/np_sched.h"
#include "netplay/session/np_starv.h"
#include "netplay/session/np_state.h"
#include "netplay/session/np_sync.h"

#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_session_queues.h"
#include "netplay/lib/sknt_session_state.h"
#include "netplay/lobby/lobby_client.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/snapshot/savestate.h"

#include <cstdio>

NpStarv g_starv;

namespace {

constexpr u32 k_content_tag = 0x504D4431; // "PMD1"
constexpr u8 k_content_kind = 4;

bool in_match(void) { return g_np.active && g_np.session; }

// Sending stops once the agreement is complete and every peer is past tick 90.
bool content_settled(void)
{
    if (s_content.mismatch || !np_content_agreed() || sknt_session_sim_tick(g_np.session) <= 90)
        return false;
    for (int slot = 0; slot < 9; slot++) {
        if (slot == s_content.local_slot || !(s_content.occupied_mask >> slot & 1))
            continue;
        u32 tip = 0;
        if (!sknt_session_remote_tip(g_np.session, slot, &tip) || tip <= 90)
            return false;
    }
    return true;
}

// The peers' pieces taken in, and ours sent every 100 ms until the agreement settles.
void content_step(void)
{
    SkntSession* s = g_np.session;
    if (!g_np.rollback) {
        SkntRbSyncEntry e{};
        while (sknt_session_take_rb_sync(s, &e.epoch, &e.mismatch_tick, &e.load_tick, &e.target_tick,
                                         &e.corrected_slot, &e.kind, &e.flags))
            psx_netplay_content_note(e.epoch, e.mismatch_tick, e.load_tick, e.target_tick, e.corrected_slot, e.kind,
                                     e.flags);
    }
    if (!content_settled()) {
        const s32 now = s32(sknt_os_monotonic_ms());
        s32& clock = g_np_port_of_slot[3];
        if (clock == 0 || now - clock >= 100) {
            clock = now ? now : 1;
            for (u32 i = 0; i < 4; i++)
                sknt_session_send_rb_sync(s, k_content_tag, s_content.identity[2 * i], s_content.identity[2 * i + 1],
                                          s_content.agreed_mask, s_content.local_slot, k_content_kind,
                                          u8(s_content.mismatch ? i | 0x80 : i));
        }
    }
}

void np_pump_session(void)
{
    if (g_np.ice || psx_lobby_connected())
        psx_lobby_pump();
    sknt_session_pump(g_np.session);
    if (sknt_session_state_busy(g_np.session))
        for (int i = 0; i < 12; i++)
            sknt_session_pump(g_np.session);
    np_drain_peer_frame_commits();
    if (g_np.rollback) {
        np_rollback_reconcile_wire();
        psx_netplay_rb_pump();
    }
    if (s_content.enabled && sknt_session_is_running(g_np.session)) {
        content_step();
        if (!np_content_agreed() || s_content.mismatch)
            return;
    }
    np_sync_step();
}

int admit_gameplay(void*)
{
    if (sknt_session_try_admit(g_np.session, sknt_session_sim_tick(g_np.session))) {
        g_np.admitted = 1;
        return 1;
    }
    force_session_pads_connected();
    return 0;
}

int admit_delay_sync(void)
{
    const int phase = g_np.sync_phase;
    // The synchronised saves, loads and cards reset starvation while they run.
    if (phase == 4) {
        np_starv_reset(&g_starv);
        np_save_stage();
        return np_save_admit_allowed() ? admit_gameplay(nullptr) : 0;
    }
    if ((phase >= 1 && phase <= 8) || sknt_session_sim_tick(g_np.session) < 60) {
        np_starv_reset(&g_starv);
        return admit_gameplay(nullptr);
    }
    SkntSessionStats st{};
    sknt_session_get_stats(g_np.session, &st);
    return np_starv_poll(&g_starv, np_starv_tuning(), st.sim_tick, st.remote_lead, st.committed_delay, admit_gameplay,
                         nullptr);
}

} // namespace

bool np_content_agreed(void)
{
    const u32 others = s_content.agreed_mask & ~(1u << s_content.local_slot);
    return s_content.agreed_mask == s_content.occupied_mask && (others & ~s_content.complete_mask) == 0;
}

int psx_netplay_content_note(u32 tag, u32 word0, u32 word1, u32 agreed_mask, u32 sender, u32 kind, u32 flags)
{
    if (tag != k_content_tag || kind != k_content_kind || !s_content.enabled)
        return 0;
    if (sender > 8 || sender == s_content.local_slot || !(s_content.occupied_mask >> sender & 1))
        return 1;
    const u32 piece = flags & 3;
    if ((flags & 0x80) || word0 != s_content.identity[2 * piece] || word1 != s_content.identity[2 * piece + 1]) {
        if (!s_content.mismatch)
            std::fputs("corvane: LAN content differs between peers; choose matching mods, options and media before "
                       "restarting.\n",
                       stdout);
        s_content.mismatch = 1;
        return 1;
    }
    s_content.pieces[sender] |= u8(1u << piece);
    if (s_content.pieces[sender] == 0xF)
        s_content.agreed_mask |= 1u << sender;
    if ((agreed_mask & s_content.occupied_mask) == s_content.occupied_mask)
        s_content.complete_mask |= 1u << sender;
    return 1;
}

void psx_netplay_pump(void)
{
    if (!in_match())
        return;
    if (psx_netplay_rb_is_resimulating()) {
        if (g_np.ice || psx_lobby_connected())
            psx_lobby_pump();
        sknt_session_pump(g_np.session);
        np_drain_peer_frame_commits();
        psx_netplay_rb_poll_replay_stall();
        return;
    }
    np_pump_session();
    psx_netplay_diag_tick();
}

int psx_netplay_poll_admit(void)
{
    if (!in_match())
        return 1;
    np_pump_session();
    if (!sknt_session_is_running(g_np.session)) {
        psx_netplay_release_pads();
        g_starv = NpStarv{};
        psx_netplay_diag_tick();
        return 0;
    }
    if (s_content.enabled) {
        if (s_content.mismatch) {
            np_sched_set_admit_stall("content_mismatch");
            return 0;
        }
        if (!np_content_agreed()) {
            np_sched_set_admit_stall("content_agreement");
            return 0;
        }
    }
    if (!g_np.cards_synced)
        return 0;
    // A load waits for its safe point inside a guest frame: such frames run unadmitted (no
    // input, no commit, the tick unchanged), as the load replaces the machine and the session
    // starts again from tick 0 once every peer has it.
    if (g_np.sync_phase == 9)
        return savestate_pending() ? 1 : 0;
    if (g_np.sync_phase == 10) {
        if (!g_np.load_committed || !g_np.load_ready_acked || g_np.admitted)
            return 0;
        if (!admit_gameplay(nullptr))
            return 0;
        g_np.sync_phase = 0;
        g_np.load_committed = g_np.load_ready_acked = g_np.load_ready = 0;
        std::printf("corvane: netplay load slot=%d — peer ready, resuming lockstep\n", int(g_np.sync_slot));
        return 1;
    }
    if (np_rb_driver_admits())
        return np_rb_admit_driver();
    if (g_np.admitted)
        return 1;
    if (g_np.rollback && g_np.sync_phase == 0)
        return np_try_admit_rollback();
    return admit_delay_sync();
}

void psx_netplay_finish_frame(void)
{
    if (!in_match())
        return;
    if (g_np.rollback && psx_netplay_rb_is_resimulating()) {
        np_rb_finish_resim_frame();
    } else {
        if (!g_np.admitted)
            return;
        const u32 tick = sknt_session_sim_tick(g_np.session);
        np_emit_frame_commit(tick);
        np_cd_bisect_tick(tick);
        if (g_np.rollback) {
            if (psx_netplay_rb_tip_holding())
                np_rollback_reconcile_wire();
            psx_netplay_rb_pump();
            psx_netplay_rb_request_snap(tick);
            np_rb_det_selftest(tick);
            if (g_np.cpu)
                psx_netplay_rb_poll(g_np.cpu, psx_netplay_snap_resume_hint(g_np.cpu));
        }
        // A live realignment queued or loaded but not yet resumed has placed the session at the
        // tick its snapshot runs next: the frame that ended was the old timeline's, and moving
        // on would skip that tick on this machine alone.
        if (!(g_np.rollback && psx_netplay_rb_load_pending()))
            sknt_session_advance(g_np.session);
        np_sched_sync_delay_from_session();
    }
    g_np.admitted = 0;
    g_np.tip_produced = 0;
    g_np.frames_finished++;
}

void psx_netplay_poll_snap(CPUState* cpu, u32 resume_hint)
{
    if (!in_match() || !g_np.rollback)
        return;
    psx_netplay_rb_poll(cpu, resume_hint);
    psx_netplay_rb_flush_resume();
}

u32 psx_netplay_snap_resume_hint(CPUState* cpu)
{
    const u32 compiled = psx_compiled_irq_resume_pc();
    if (psx_is_dispatchable(compiled))
        return compiled;
    const u32 check = psx_last_irq_check_pc();
    if (psx_is_dispatchable(check))
        return check;
    return cpu ? cpu->pc : check;
}

void psx_netplay_wait_recv(int ms)
{
    if (in_match())
        sknt_session_wait_recv(g_np.session, ms);
}

int psx_netplay_catchup_budget(void)
{
    if (!in_match() || psx_start_bisect_no_catchup() || psx_netplay_rb_fmv_desync_hold() ||
        psx_netplay_rb_post_fmv_heal_sticky())
        return 0;
    return np_catchup_budget_of(np_starv_env_int("PSX_NET_CATCHUP_CAP", 0), g_starv.burst, psx_netplay_remote_lead(),
                                psx_netplay_input_delay());
}

void psx_netplay_catchup_consume_frame(void)
{
    if (g_starv.burst > 0)
        g_starv.burst--;
}
