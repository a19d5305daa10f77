// The scheduler's rate-limited diagnostic lines: the runway and phase lines of the admission
// check, the 30-second scorecard, the cross-OS pacing line, the admit stats of the miss
// handler and the wire-hole diagnostic. Each line has its own rate so that a stalled link
// does not flood standard error.
#include "netplay/lib/sknt_sched_internal.h"

namespace {

// Gives -1 when the binding carries no slot pointer, so the log can tell an absent slot from slot
// 0.
int32_t local_slot(void) { return g_sb.local_slot ? *g_sb.local_slot : -1; }

// The remote inputs peeked for a hole stop at the input ring's span: a tip further ahead
// (one the peer claims) cannot be in the ring anyway.
constexpr uint32_t k_hole_peek_max = 128;

// Prints one scorecard window as differences from the bases stored when it opened, then stores the
// current totals as the bases of the next. The slack minimum and maximum need no reset: with the
// count back at 0, the next sample overwrites both.
void scorecard_log(uint32_t now)
{
    SchedSessionState& s = g_ss;
    const uint32_t ep = g_sb.episode_count ? g_sb.episode_count(g_sb.user) : 0;
    const uint64_t replay = g_sb.replay_ticks_total ? g_sb.replay_ticks_total(g_sb.user) : 0;
    const uint32_t d_ep = ep - s.sc_ep0;
    // Average replay length per episode: 12 replayed ticks over 4 new episodes print 3.0. A window
    // without new episodes prints 0.0 instead of dividing by zero.
    const double depth_avg = d_ep ? double(replay - s.sc_replay0) / double(d_ep) : 0.0;
    // The transit estimate is held in sixteenths, so 40 prints as 2.50; -1.00 means the session
    // has no estimate yet.
    sched_log("scorecard dt=%.1fs ep=+%u depth_avg=%.1f gap1=+%u tip_stale=+%u miss_need=%u lead avg=%.2f min=%d "
              "max=%d slack avg=%.0fms min=%u max=%u n=%u transit_est=%.2f D=%d cushion=%d",
              double(now - s.sc_start_ms) / 1000.0, d_ep, depth_avg, s.inv_gap1 - s.sc_inv_gap1_0,
              s.inv_tip_stale - s.sc_tip_stale_0, s.sc_misses, s.sc_lead.n ? double(s.sc_lead.sum) / s.sc_lead.n : 0.0,
              s.sc_lead.min, s.sc_lead.max, s.sc_slack_n ? double(s.sc_slack_sum) / s.sc_slack_n : 0.0,
              s.sc_slack_min, s.sc_slack_max, s.sc_slack_n, s.have_transit ? double(g_transit_x16) / 16.0 : -1.0,
              sched_delay(), g_cushion_rebuild ? 1 : 0);
    s.sc_start_ms = now;
    s.sc_ep0 = ep;
    s.sc_replay0 = replay;
    s.sc_inv_gap1_0 = s.inv_gap1;
    s.sc_tip_stale_0 = s.inv_tip_stale;
    s.sc_misses = 0;
    s.sc_lead = SchedLeadStats{};
    s.sc_slack_n = 0;
    s.sc_slack_sum = 0;
}

} // namespace

// Both lines have their own one-second rate, so one being due does not hold back the other. The
// stats pointer is read without a null check and must be valid.
void sched_diag_pre_admit(uint32_t sim, uint32_t wire, const SkntSessionStats* st, uint32_t now)
{
    const uint32_t tip = st->highest_remote_tip;
    const int32_t d = sched_delay(), p = sched_prediction();
    // With tip 100, P 8 and wire 103, pred_depth is 3 and runway_rem is 5. The runway is computed
    // in 64 bits so that a wire tick beyond tip + P shows as a negative number rather than a huge
    // unsigned one.
    if (sched_rate_due(g_sp.r_runway, now, 1000))
        sched_log("runway sim=%u wire=%u remote_tip=%u D=%d P=%d pred_depth=%u remote_lead=%d runway_rem=%d "
                  "cushion=%d rtt=%u rtt_raw=%u",
                  sim, wire, tip, d, p, wire > tip ? wire - tip : 0, st->remote_lead,
                  int(int64_t(tip) + p - int64_t(wire)), g_cushion_rebuild ? 1 : 0, sched_rtt_rule(),
                  sched_rtt_raw());
    if (sched_rate_due(g_sp.r_phase, now, 1000)) {
        SchedSessionState& s = g_ss;
        sched_log("phase ctrl slot=%d sim=%u lead=%d lead_avg=%d lead_min=%d lead_max=%d debt_ms=%u debt_added=%u "
                  "mispredict=%u mispredict_age_avg=%u mispredict_age_max=%u note_late=%u suppressed_rb=%u "
                  "suppressed_off=%u D=%d",
                  local_slot(), sim, st->remote_lead, s.phase.n ? int(s.phase.sum / s.phase.n) : 0, s.phase.min, s.phase.max,
                  g_ts_debt_ms, s.debt_added, s.mp_count, s.mp_count ? s.mp_age_sum / s.mp_count : 0, s.mp_age_max,
                  s.notes_applied, s.notes_suppressed_rb, s.notes_suppressed_off, d);
        // Restarts the lead statistics, so the next line covers just the leads added since this
        // one. The other counters on the line are left running.
        s.phase = SchedLeadStats{};
    }
}

// Adds one sample to the window: the current lead, and for each player slot the age the session
// reports for the input of this wire tick. The window is closed from here too, so it ends on the
// first sample at or after 30 seconds, and dt prints its real length.
void sched_scorecard_sample(uint32_t wire, const SkntSessionStats* st, uint32_t now)
{
    SchedSessionState& s = g_ss;
    // The first sample after the session state was cleared opens the window. Taking the episode
    // and replay totals as bases here keeps what the match layer counted earlier out of the first
    // average.
    if (!s.sc_started) {
        s.sc_started = true;
        s.sc_start_ms = now;
        s.sc_ep0 = g_sb.episode_count ? g_sb.episode_count(g_sb.user) : 0;
        s.sc_replay0 = g_sb.replay_ticks_total ? g_sb.replay_ticks_total(g_sb.user) : 0;
    }
    s.sc_lead.add(st->remote_lead);
    if (SkntSession* session = sched_session()) {
        const int players = st->player_count < 8 ? st->player_count : 8;
        for (int slot = 0; slot < players; slot++) {
            const uint64_t age = sknt_session_remote_arrival_age_ms(session, slot, wire);
            // Ages that do not fit below 0xFFFFFFFF are left out. This also makes the narrowing
            // casts below lossless.
            if (age >= 0xFFFFFFFFull)
                continue;
            // A count of 0 makes the first age of a window both minimum and maximum, whatever the
            // previous window left in the fields.
            if (!s.sc_slack_n || age < s.sc_slack_min)
                s.sc_slack_min = uint32_t(age);
            if (!s.sc_slack_n || age > s.sc_slack_max)
                s.sc_slack_max = uint32_t(age);
            s.sc_slack_sum += age;
            s.sc_slack_n++;
        }
    }
    if (now - s.sc_start_ms >= 30000)
        scorecard_log(now);
}

// Prints running session totals, not differences. The miss handler and the end of an invented
// admission both call it and share one five-second rate, so whichever comes first uses up the
// period.
void sched_log_admit_stats(uint32_t now)
{
    if (!sched_rate_due(g_sp.r_admit_stats, now, 5000))
        return;
    const SchedSessionState& s = g_ss;
    sched_log("admit stats invent_gap1=%u gap2=%u gap3+=%u gap1_grace=%u gap1_case_a=%u gap1_case_b=%u tip_ema=%u "
              "invent_runway_empty=%u invent_tip_stale=%u invent_gap1_legacy=%u cushion_wait=%u pcap_stalls=%u "
              "pcap_enters=%u freeze=%d D=%d P=%d cushion=%d mispredict=%u note_late=%u suppressed_rb=%u "
              "suppressed_off=%u debt_ms=%u debt_added=%u",
              s.inv_gap1, s.inv_gap2, s.inv_gap3, s.gap1_graces, s.gap1_case_a, s.gap1_case_b, g_tip_arrival_ema_ms,
              s.inv_runway, s.inv_tip_stale, s.inv_gap1_legacy, s.cushion_waits, s.pcap_stalls, s.pcap_enters,
              g_pcap_frozen ? 1 : 0, sched_delay(), sched_prediction(), g_cushion_rebuild ? 1 : 0, s.mp_count,
              s.notes_applied, s.notes_suppressed_rb, s.notes_suppressed_off, g_ts_debt_ms, s.debt_added);
}

void sched_diag_post_admit(uint32_t now)
{
    if (!sched_switches().cross_os_diag)
        return;
    SkntSession* session = sched_session();
    // The session is tested before the rate, so a call without a session does not use up the
    // period.
    if (!session || !sched_rate_due(g_sp.r_cross, now, 1000))
        return;
    SchedSessionState& s = g_ss;
    // The caller passes no stats here, so they are fetched anew, and just when a line is going to
    // be printed.
    sknt_session_get_stats(session, &s.x_stats);
    const SkntSessionStats& st = s.x_stats;
    // The counts are what was added since the previous line: with inv_gap1 at 12 and its stored
    // base at 9, d_invent_gap1 prints 3.
    sched_log("cross_os_pacing platform=%s slot=%d sim=%u hr=%u remote_lead=%d D=%d P=%d tip_ema=%u tip_age=%u "
              "debt_ms=%u d_debt_added=%u d_invent_gap1=%u gap2=%u gap3+=%u grace=%u tip_stale=%u runway=%u "
              "cushion_wait=%u stall=%s freeze=%d cushion=%d",
              "linux", local_slot(), st.sim_tick, st.highest_remote_tip, st.remote_lead, sched_delay(),
              sched_prediction(), g_tip_arrival_ema_ms, now - s.tip_last_ms, g_ts_debt_ms,
              s.debt_added - s.x_debt_added, s.inv_gap1 - s.x_gap1, s.inv_gap2 - s.x_gap2, s.inv_gap3 - s.x_gap3,
              s.gap1_graces - s.x_graces, s.inv_tip_stale - s.x_tip_stale, s.inv_runway - s.x_runway,
              s.cushion_waits - s.x_cushion, g_admit_stall_tag[0] ? g_admit_stall_tag : "-", g_pcap_frozen ? 1 : 0,
              g_cushion_rebuild ? 1 : 0);
    // The bases move only after a line was printed. The early returns above leave them alone, so
    // events between two lines are all counted in the later one.
    s.x_debt_added = s.debt_added;
    s.x_gap1 = s.inv_gap1;
    s.x_gap2 = s.inv_gap2;
    s.x_gap3 = s.inv_gap3;
    s.x_graces = s.gap1_graces;
    s.x_tip_stale = s.inv_tip_stale;
    s.x_runway = s.inv_runway;
    s.x_cushion = s.cushion_waits;
}

// Reports a needed input that is missing although a later tick has been heard of. The stall tag is
// set on every call, before the rate limit can end the function.
void sched_wire_hole(int slot, uint32_t sim, uint32_t wire, const SkntSessionStats* st, uint32_t now)
{
    sknt_sched_set_admit_stall("wire_hole");
    const uint32_t tip = st->highest_remote_tip;
    const bool changed = !g_sp.r_hole.seen || wire != g_sp.hole_need || tip != g_sp.hole_tip;
    // A different needed tick or a moved tip makes this a new situation, so the rate starts over
    // and the line need not wait for the rest of the second.
    if (changed)
        g_sp.r_hole.seen = false;
    if (!sched_rate_due(g_sp.r_hole, now, 1000))
        return;
    g_sp.hole_need = wire;
    g_sp.hole_tip = tip;
    int64_t first_present = -1;
    if (SkntSession* session = sched_session()) {
        SkntInput in;
        // Looks for the first input after the needed tick that is present, stopping at the tip or
        // 128 ticks on, so a far tip cannot make the loop long.
        for (uint32_t t = wire + 1; t <= tip && t - wire <= k_hole_peek_max; t++)
            if (sknt_session_peek_remote_input(session, slot, t, &in)) {
                first_present = t;
                break;
            }
    }
    // With need 100 and 103 the first present, the hole ends at 102 and spans 3 ticks. If nothing
    // was found, it is taken to reach the tip: with tip 105 the span is 6.
    const uint32_t hole_end = first_present >= 0 ? uint32_t(first_present) - 1 : tip;
    const int32_t d = sched_delay();
    const uint32_t boot_d = g_sb.delay && d > 2 ? uint32_t(d) : 2;
    // The window reaches back from the tip by the delay, at least 2 ticks, and stops at 0 instead
    // of wrapping. With tip 100 and D 4 it starts at 96, so a need of 95 prints need_in_red_win=0.
    const uint32_t red_lo = tip > boot_d ? tip - boot_d : 0;
    sched_log("WIRE_HOLE slot=%d sim=%u need=%u tip=%u hole_end=%u hole_span=%u first_present=%d lead=%d "
              "red_win_lo≈%u need_in_red_win=%d stall=%s (tip-window retransmit may no longer cover need)",
              slot, sim, wire, tip, hole_end, hole_end - wire + 1, int(first_present), st->remote_lead, red_lo,
              wire >= red_lo ? 1 : 0, "wire_hole");
}
