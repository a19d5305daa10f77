// Missing remote inputs: whether admission waits a little longer (naming why) or the match
// layer invents the input now, the per-slot grace waits with their budget and switch-off, the
// prediction-cap freeze with the adaptive delay bump, the lateness of inputs that arrive after
// a miss, and the end of each admission attempt.
#include "netplay/lib/sknt_sched_internal.h"

#include <cstring>
#include <initializer_list>

namespace {

// Both callers go on to invent after GRACE_NONE as well as GRACE_EXPIRED. The two differ because
// gap1_rule feeds its expiry streak just from waits that really ran out.
enum GraceAnswer { GRACE_NONE, GRACE_WAIT, GRACE_EXPIRED };

// Callers may pass no output pointer. The text is handed over as a pointer, not copied, so it has
// to outlive the call.
void set_out(const char** out, const char* text)
{
    if (out)
        *out = text;
}

// The first call for a wire tick counts one scorecard and one auto-delay miss and starts the
// lateness clock.
void count_first_miss(uint32_t wire, uint32_t now)
{
    // Admission asks again and again for the same tick. Keeping the first time is what lets the
    // waits in runway_rule and the tip-stale check run out.
    if (g_sp.miss_have_wire && g_sp.miss_wire == wire)
        return;
    g_sp.miss_have_wire = true;
    g_sp.miss_wire = wire;
    g_sp.miss_first_ms = now;
    g_ss.sc_misses++;
    g_ss.ad_misses++;
    // Remembers which tick was counted, so that invent can take the auto-delay miss back if the
    // tick ends up invented.
    g_ss.ad_miss_counted = true;
    g_ss.ad_miss_wire = wire;
    g_ss.ad_miss_pending = true;
    g_ss.ad_miss_start_ms = now;
}

// Runs one grace period per slot and wire tick: the first call starts it and waits, later calls
// compare the elapsed time with a budget worked out anew each time. A floor of 0 turns grace off,
// and the slot must be 0 to 7 because it indexes the grace array.
GraceAnswer grace_wait(int slot, uint32_t wire, uint32_t cap, bool switch_off, uint32_t now)
{
    const int floor = sched_switches().invent_grace_floor;
    if (floor == 0 || slot < 0 || slot > 7)
        return GRACE_NONE;
    if (g_sp.grace_off) {
        if (sched_before(now, g_sp.grace_off_until))
            return GRACE_NONE;
        g_sp.grace_off = false;
    }
    SchedGraceSlot& g = g_sp.grace[slot];
    if (!g.active || g.wire != wire) {
        // The previous wait was replaced before it expired, which breaks the run of expiries
        // counted towards the switch-off.
        if (g.active && !g.expired)
            g_sp.grace_expiry_streak = 0;
        const uint32_t dt = now - g.started_ms;
        // The time between the starts of two waits for neighbouring ticks estimates the tick
        // length. The new value weighs a quarter: an average of 16 and a step of 20 give (20 + 48)
        // / 4 = 17. Steps of 0 or above 250 ms are ignored.
        if (g.active && wire == g.wire + 1 && dt >= 1 && dt <= 250)
            g_sp.grace_wire_ema = g_sp.grace_wire_ema ? (dt + 3 * g_sp.grace_wire_ema) / 4 : dt;
        g = SchedGraceSlot{true, false, false, wire, now};
        return GRACE_WAIT;
    }
    const int32_t d = sched_delay();
    const uint32_t tick = g_sp.grace_wire_ema ? g_sp.grace_wire_ema : 17;
    const uint64_t delay_ms = d < 1 ? 0 : uint64_t(d) * tick;
    // Half the input delay in time, or 20 ms when that delay is 41 ms or less. With a 17 ms tick,
    // D 2 gives 34 ms and so 20, while D 4 gives 68 ms and so 34.
    const uint64_t h = delay_ms > 41 ? delay_ms / 2 : 20;
    const uint32_t rtt = sched_rtt_rule();
    // Starts from one and a half RTTs, raised to the floor and then cut by the three limits, so a
    // limit wins over the floor. RTT 30, floor 8, cap 12 and D 4 at 17 ms: 45 is cut to 12.
    uint64_t budget = uint64_t(rtt) + rtt / 2;
    budget = budget > uint64_t(floor) ? budget : uint64_t(floor);
    for (uint64_t limit : {uint64_t(cap), uint64_t(80), h})
        budget = budget < limit ? budget : limit;
    if (!g.budget_logged) {
        g.budget_logged = true;
        sched_log("invent grace budget=%u ms (floor=%d rtt=%u rtt_raw=%u tick_ema=%u delay_ms=%u cap=%u) slot=%d "
                  "wire=%u",
                  uint32_t(budget), floor, rtt, sched_rtt_raw(), g_sp.grace_wire_ema, uint32_t(delay_ms), cap, slot,
                  wire);
    }
    if (now - g.started_ms < budget)
        return GRACE_WAIT;
    // Expiry is recorded once per tick, so repeated calls for the same tick add one to the streak.
    // At 15 in a row grace is off for all slots for five seconds; callers that pass switch_off as
    // false do not add to it.
    if (!g.expired) {
        g.expired = true;
        if (switch_off && ++g_sp.grace_expiry_streak >= 15) {
            g_sp.grace_expiry_streak = 0;
            g_sp.grace_off = true;
            g_sp.grace_off_until = now + 5000;
            sched_log("invent grace OFF 5s (remote input consistently later than %u ms)", uint32_t(budget));
        }
    }
    return GRACE_EXPIRED;
}

// Ten expired gap-1 waits in a row open a one-second window in which gap1_rule shortens a fixed
// grace to 6 ms. A raw RTT of 3 or less clears the streak instead, and so does any remote hit.
void gap1_expired(void)
{
    if (sched_rtt_raw() <= 3) {
        g_ss.g1_expiry_streak = 0;
        return;
    }
    if (++g_ss.g1_expiry_streak < 10)
        return;
    g_ss.g1_expiry_streak = 0;
    g_ss.g1_shrink_open = true;
    g_ss.g1_shrink_until = sched_now() + 1000;
    sched_log("gap1 invent grace SHRINK %ums for %ums (stall expired into invent repeatedly; trusted RTT only)", 6u,
              1000u);
}

// Once-per-wire-tick counts of the waits.
void count_once(bool& counted, uint32_t& at_wire, uint32_t wire, uint32_t& count)
{
    if (counted && at_wire == wire)
        return;
    counted = true;
    at_wire = wire;
    count++;
}

// The facts of one miss, gathered once so that every rule judges the same moment. gap is 0 when
// the wire tick is at or below the tip, and lead is 64 bits wide so sums compared with it cannot
// overflow.
struct Miss {
    int slot;
    uint32_t sim, wire, tip, gap, now;
    int64_t lead;
    int32_t d;
    const SkntSessionStats* stats;
    const char** out;
};

// Answers 1, wait. Rules that pass hole_check as true also get the hole diagnostic when the needed
// tick lies below the tip.
int wait(const Miss& m, const char* text, bool hole_check)
{
    set_out(m.out, text);
    if (hole_check && m.wire < m.tip)
        sched_wire_hole(m.slot, m.sim, m.wire, m.stats, m.now);
    return 1;
}

// Answers 0, invent now. One call can raise two counters, one for the reason and one for the gap;
// GAP1_PHASE has no reason counter here because gap1_rule has already counted its case.
int invent(const Miss& m, const char* reason)
{
    if (!std::strcmp(reason, "TIP_STALE"))
        g_ss.inv_tip_stale++;
    else if (!std::strcmp(reason, "RUNWAY_EMPTY"))
        g_ss.inv_runway++;
    else if (!std::strcmp(reason, "GAP1_LEGACY"))
        g_ss.inv_gap1_legacy++;
    if (m.gap <= 1)
        g_ss.inv_gap1++;
    else if (m.gap == 2)
        g_ss.inv_gap2++;
    else
        g_ss.inv_gap3++;
    // Inventions less than 50 ms apart form a burst. Its first one is logged and then every
    // sixteenth after it, so a long run does not flood the log.
    const bool burst = g_ss.have_last_invent && m.now - g_ss.last_invent_ms < 50;
    g_ss.have_last_invent = true;
    g_ss.last_invent_ms = m.now;
    g_ss.burst_n = burst ? g_ss.burst_n + 1 : 0;
    if (!burst || g_ss.burst_n % 16 == 0)
        sched_log("invent sim=%u wire=%u remote_tip=%u D=%d pred_depth=%u remote_lead=%d reason=%s%s", m.sim, m.wire,
                  m.tip, m.d, m.gap, int(m.lead), reason, burst ? " (burst)" : "");
    // An invented tick is not an arrival miss.
    if (g_ss.ad_miss_counted && g_ss.ad_miss_wire == m.wire) {
        // The count may have been restarted since the miss was added, so it is tested to keep it
        // from wrapping below zero.
        if (g_ss.ad_misses)
            g_ss.ad_misses--;
        g_ss.ad_miss_counted = false;
        g_ss.ad_miss_pending = false;
    }
    set_out(m.out, reason);
    sknt_sched_clear_admit_stall();
    return 0;
}

// Counts every stalled call, but counts and logs a freeze just on entry. The frozen flag stays set
// until sknt_sched_post_admit clears it, so polling the same stall does not count as new freezes.
int prediction_cap_freeze(const Miss& m, int prediction)
{
    g_ss.pcap_stalls++;
    g_ss.last_pcap_stall_ms = m.now;
    g_ss.pcap_stalled_ever = true;
    if (!g_pcap_frozen) {
        g_pcap_frozen = true;
        g_ss.pcap_enters++;
        sched_log("pcap FREEZE enter wire=%u remote=%u P=%d gap=%u D=%d", m.wire, m.tip, prediction, m.gap, m.d);
        SkntSession* session = sched_session();
        if (sched_switches().adapt_delay && session && sched_is_host() && !sched_media_active()) {
            // Freeze entries are counted in a window of five seconds that starts with the first of
            // them; an entry after that opens a new window with a count of 1.
            if (!g_ss.pcap_win_open || m.now - g_ss.pcap_win_start > 5000) {
                g_ss.pcap_win_open = true;
                g_ss.pcap_win_start = m.now;
                g_ss.pcap_win_count = 1;
            } else {
                g_ss.pcap_win_count++;
            }
            // The third entry in a window asks for one more tick of delay, if the last bump is at
            // least 10 seconds old and D is below 16. The request comes last in the condition, so
            // it is made when all else holds; if it is refused, the window stays and the next
            // entry may try again.
            if (g_ss.pcap_win_count > 2 && (!g_ss.bumped_ever || m.now - g_ss.last_bump_ms > 9999) && m.d < 16 &&
                sknt_session_request_delay_change(session, m.d + 1)) {
                g_ss.pcap_win_open = false;
                g_ss.pcap_win_count = 0;
                g_ss.bumped_ever = true;
                g_ss.last_bump_ms = m.now;
                sched_log("adaptive delay bump %d → %d (pcap freezes in window; P stays %d)", m.d, m.d + 1,
                          prediction);
            }
        }
    }
    return wait(m, "pcap_freeze", false);
}

// Handles a wire tick exactly one past the tip. A negative cap derives the grace from the RTT, 0
// invents at once, and a positive cap is the grace in milliseconds.
int gap1_rule(const Miss& m)
{
    const int cap = sched_switches().gap1_grace_cap;
    const char* reason = "GAP1_LEGACY";
    uint32_t grace;
    if (cap < 0) {
        const uint32_t tip_ema = g_tip_arrival_ema_ms ? g_tip_arrival_ema_ms : 51;
        const uint64_t since = m.now - g_ss.tip_last_ms;
        // True while the tip last moved less than one and a half average intervals ago: with an
        // average of 50 ms, less than 75. The case changes the logged reason and the counters, not
        // the length of the wait.
        if (g_ss.tip_primed && m.lead >= 1 && 2 * since < 3ull * tip_ema) {
            reason = "GAP1_PHASE";
            g_ss.gap1_case_a++;
        } else {
            g_ss.gap1_case_b++;
        }
        if (sched_media_active())
            return invent(m, reason);
        const uint32_t r = sched_rtt_raw();
        // Half the raw RTT plus 4 ms, levelling off at 20: an RTT of 20 gives 14, 33 gives 20.
        grace = r < 34 ? r / 2 + 4 : 20;
    } else {
        if (cap == 0)
            return invent(m, reason);
        grace = uint32_t(cap);
        if (g_ss.g1_shrink_open) {
            if (sched_before(m.now, g_ss.g1_shrink_until)) {
                if (sched_rtt_raw() > 3 && grace > 6)
                    grace = 6;
            } else {
                g_ss.g1_shrink_open = false;
            }
        }
    }
    switch (grace_wait(m.slot, m.wire, grace, false, m.now)) {
    case GRACE_WAIT:
        count_once(g_ss.counted_g1_wire, g_ss.g1_wire, m.wire, g_ss.gap1_graces);
        return wait(m, "gap1_grace", false);
    case GRACE_EXPIRED:
        gap1_expired();
        break;
    case GRACE_NONE:
        break;
    }
    return invent(m, reason);
}

// With a gap of two or more, first waits 40 ms from the first miss, or a full RTT when that is at
// least 41 and the raw value is at least 4. The short grace starts after that wait, so the two add
// up.
int runway_rule(const Miss& m)
{
    if (m.gap >= 2) {
        const uint32_t r = sched_rtt_rule();
        const uint32_t need = sched_rtt_raw() >= 4 && r >= 41 ? r : 40;
        if (m.now - g_sp.miss_first_ms < need)
            return wait(m, "depth_stale_wait", false);
    }
    if (grace_wait(m.slot, m.wire, 12, true, m.now) == GRACE_WAIT)
        return wait(m, "runway_grace", true);
    return invent(m, "RUNWAY_EMPTY");
}

} // namespace

// Answers 1 to wait and 0 to invent. The order of the rules matters: lockstep, the boot tip and
// the prediction cap can each forbid invention, so they come before the rules that may invent.
// Without stats it waits and leaves the text empty.
int sknt_sched_on_remote_miss(int slot, uint32_t sim, uint32_t wire, const SkntSessionStats* st, int prediction,
                              const char** out_text)
{
    set_out(out_text, "");
    if (!st)
        return 1;
    const uint32_t now = sched_now();
    count_first_miss(wire, now);
    sched_log_admit_stats(now);
    const uint32_t tip = st->highest_remote_tip;
    const Miss m{slot, sim, wire, tip, wire > tip ? wire - tip : 0, now, st->remote_lead, sched_delay(), st,
                 out_text};

    if (sched_lockstep_no_invent(sim, wire, st)) {
        const char* text;
        if (g_sb.lockstep_stall_tag)
            text = g_sb.lockstep_stall_tag(g_sb.user);
        else
            text = sched_media_active() ? "media" : sched_desync_hold() ? "desync_hold" : "lockstep_no_invent";
        return wait(m, text && text[0] ? text : "lockstep_no_invent", true);
    }

    // With D 4 a tip of 4 still waits and a tip of 5 goes on. The limit is at least 2, even with a
    // smaller or absent delay.
    const int64_t boot_d = g_sb.delay && m.d > 2 ? m.d : 2;
    if (int64_t(tip) <= boot_d) {
        if (!g_ss.boot_tip_logged) {
            g_ss.boot_tip_logged = true;
            sched_log("boot tip wait sim=%u wire=%u remote_tip=%u D=%d (no invent until peer past delay-prefix — "
                      "rematch dig asymmetry)",
                      sim, wire, tip, m.d);
        }
        return wait(m, "boot_tip_wait", false);
    }

    // With tip 100 and P 8, wire 108 may go on and 109 freezes. The 64-bit sum cannot wrap, and a
    // negative prediction counts as 0.
    if (uint64_t(tip) + uint64_t(prediction > 0 ? prediction : 0) < wire)
        return prediction_cap_freeze(m, prediction);

    if (g_cushion_rebuild && !sched_episode_active()) {
        if (g_absurd_catchup_until_ms && sched_at_or_after(now, g_absurd_catchup_until_ms))
            g_absurd_catchup_until_ms = 0;
        const int64_t p2 = prediction < 1 ? 4 : prediction < 2 ? 2 : prediction;
        // During catch-up a lead above D + p2 passes over the cushion wait to the rules below;
        // with D 3 and P 8 that takes a lead of 12 or more.
        if (g_absurd_catchup_until_ms && m.lead > m.d + p2) {
            set_out(out_text, "absurd_catchup");
        } else {
            count_once(g_ss.counted_cushion_wire, g_ss.cushion_wire, wire, g_ss.cushion_waits);
            return wait(m, "cushion_rebuild", true);
        }
    }

    if (!sched_switches().gap1_invent) {
        if (m.lead >= 1) {
            // Four RTTs, kept between 150 and 400 ms: an RTT of 30 gives 150, 60 gives 240 and 120
            // gives 400.
            const uint32_t r4 = 4 * sched_rtt_rule();
            uint32_t limit = r4 > 150 ? r4 : 150;
            limit = limit < 400 ? limit : 400;
            if (now - g_sp.miss_first_ms < limit) {
                count_once(g_ss.counted_cushion_wire, g_ss.cushion_wire, wire, g_ss.cushion_waits);
                if (m.gap == 1)
                    count_once(g_ss.counted_g1_wire, g_ss.g1_wire, wire, g_ss.gap1_graces);
                return wait(m, "tip_stale_wait", true);
            }
            return invent(m, "TIP_STALE");
        }
    } else if (m.gap == 1) {
        return gap1_rule(m);
    }
    return runway_rule(m);
}

// Takes any hit, whatever its slot or tick, as the end of the pending miss. A lateness of two
// seconds or more is dropped so that one long stall does not distort the average and maximum.
void sknt_sched_note_remote_hit(const void*, int, uint32_t)
{
    g_ss.g1_expiry_streak = 0;
    if (!g_ss.ad_miss_pending)
        return;
    g_ss.ad_miss_pending = false;
    const uint32_t late = sched_now() - g_ss.ad_miss_start_ms;
    if (late > 1999)
        return;
    g_ss.late_sum += late;
    g_ss.late_n++;
    if (late > g_ss.late_max)
        g_ss.late_max = late;
}

// Ends an admission attempt: drops the stall tag and leaves the freeze that prediction_cap_freeze
// entered, which lets the next freeze count as a new entry.
void sknt_sched_post_admit(int invented)
{
    sknt_sched_clear_admit_stall();
    if (g_pcap_frozen) {
        g_pcap_frozen = false;
        sched_log("pcap FREEZE exit (remote caught up / invent ok) D=%d enters=%u", sched_delay(), g_ss.pcap_enters);
    }
    const uint32_t now = sched_now();
    if (invented)
        sched_log_admit_stats(now);
    sched_diag_post_admit(now);
}
