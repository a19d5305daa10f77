// The scheduler binding: gates over the rollback driver's queries and one-call forwarders.
#include "netplay/session/np_sched.h"

#include "netplay/lib/rbe_snap_ring.h"
#include "netplay/session/netplay_rb.h"

// Turns the rollback driver's int answers into the bool, tag and counter gates that the input
// scheduler queries, and passes the match layer's calls on to that scheduler. np_sched_bind joins
// the two sides: it fills one binding with the addresses of the match's own fields and with these
// gates, and a null record takes it all away. The gates keep no state, so a query reads the driver
// as it stands at that moment.
uint32_t np_gate_now_ms(void*) { return uint32_t(rbe_mono_ms()); }
uint32_t np_gate_rtt_ms(void*) { return psx_netplay_rb_rtt_estimate_ms(); }
bool np_gate_episode_active(void*) { return psx_netplay_rb_active() != 0; }
bool np_gate_tip_holding(void*) { return psx_netplay_rb_tip_holding() != 0; }
bool np_gate_lockstep_no_invent(void*, uint32_t, uint32_t, const SkntSessionStats*)
{
    return psx_netplay_rb_lockstep_no_invent() != 0;
}

const char* np_gate_lockstep_stall_tag(void*)
{
    // The order is the priority: when several conditions hold at once, the first match names the
    // stall, so active media hides a settle still in progress. The last tag is the fallback when
    // none of the four holds.
    if (psx_netplay_rb_fmv_media_active())
        return "fmv_media";
    if (psx_netplay_rb_fmv_desync_hold())
        return "fmv_desync_hold";
    if (psx_netplay_rb_post_fmv_heal_sticky())
        return "heal_sticky";
    if (psx_netplay_rb_fmv_settle_active())
        return "fmv_settle";
    return "fmv_lockstep";
}

bool np_gate_media_active(void*) { return psx_netplay_rb_fmv_media_active() != 0; }
bool np_gate_desync_hold(void*) { return psx_netplay_rb_fmv_desync_hold() != 0; }

bool np_gate_pre_admit_hold(void*, uint32_t sim, uint32_t, const char** out_text)
{
    // All three conditions must hold: with sim at 2, or with an episode running, the gate opens
    // whatever the digests say. out_text is written only when the gate holds, so a caller must not
    // read it after false.
    if (sim != 1 || psx_netplay_rb_active() || !psx_netplay_rb_boot_dig0_gate())
        return false;
    if (out_text)
        *out_text = "boot_dig0_wait";
    return true;
}

uint32_t np_gate_episode_count(void*) { return psx_netplay_rb_episode_count(); }
uint64_t np_gate_replay_ticks_total(void*) { return psx_netplay_rb_replay_ticks_total(); }

void np_sched_bind(const NpSchedBindRecord* record)
{
    if (!record) {
        sknt_sched_bind(nullptr);
        return;
    }
    // Value-initialised, so a member not set below is null or zero. session, delay, prediction and
    // local_slot stay pointers to the match's fields, which must outlive the binding; relay_forced
    // is a copy, so changing it takes a new bind.
    SkntSchedBinding b{};
    b.session = record->session;
    b.delay = record->delay;
    b.prediction = record->prediction;
    b.local_slot = record->local_slot;
    b.relay_forced = record->relay_forced;
    b.rollback_floor = nullptr;
    b.user = nullptr;
    b.now_ms = np_gate_now_ms;
    b.rtt_ms = np_gate_rtt_ms;
    b.episode_active = np_gate_episode_active;
    b.tip_holding = np_gate_tip_holding;
    b.lockstep_no_invent = np_gate_lockstep_no_invent;
    b.lockstep_stall_tag = np_gate_lockstep_stall_tag;
    b.media_active = np_gate_media_active;
    b.desync_hold = np_gate_desync_hold;
    b.pre_admit_hold = np_gate_pre_admit_hold;
    b.episode_count = np_gate_episode_count;
    b.replay_ticks_total = np_gate_replay_ticks_total;
    sknt_sched_bind(&b);
}

void np_sched_reset_session(void) { sknt_sched_reset_session(); }
uint32_t np_sched_wire_for_sim(uint32_t sim) { return sknt_sched_wire_for_sim(sim); }
int np_sched_real_delay_enabled(void) { return sknt_sched_real_delay_enabled(); }
void np_sched_sync_delay_from_session(void) { sknt_sched_sync_delay_from_session(); }
int np_sched_pre_admit(uint32_t sim, uint32_t wire, const SkntSessionStats* stats)
{
    return sknt_sched_pre_admit(sim, wire, stats);
}
int np_sched_on_remote_miss(int slot, uint32_t sim, uint32_t wire, const SkntSessionStats* stats, int prediction,
                            const char** out_text)
{
    return sknt_sched_on_remote_miss(slot, sim, wire, stats, prediction, out_text);
}
void np_sched_note_remote_hit(int slot, uint32_t frame) { sknt_sched_note_remote_hit(nullptr, slot, frame); }
void np_sched_post_admit(int invented) { sknt_sched_post_admit(invented); }
void np_sched_set_admit_stall(const char* text) { sknt_sched_set_admit_stall(text); }
void np_sched_clear_admit_stall(void) { sknt_sched_clear_admit_stall(); }
const char* np_sched_admit_stall_tag(void) { return sknt_sched_admit_stall_tag(); }
void np_sched_note_mispredict(uint32_t depth) { sknt_sched_note_mispredict(depth); }
void np_sched_note_episode_boundary(void) { sknt_sched_note_episode_boundary(); }
// Reaches the same scheduler call as np_sched_note_episode_boundary, so calling both for one
// boundary reports it twice.
void psx_netplay_timesync_on_episode_boundary(void) { sknt_sched_note_episode_boundary(); }
void np_sched_arm_absurd_invent_catchup(void) { sknt_sched_arm_absurd_invent_catchup(); }
