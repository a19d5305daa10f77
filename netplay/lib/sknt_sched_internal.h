// What the scheduler's files share: the binding, the state cleared per session, the state
// that lasts for the process, the switches and small helpers. sknt_sched.cpp owns admission,
// time sync, auto delay and the cushion; sknt_sched_miss.cpp the missing remote inputs;
// sknt_sched_diag.cpp the rate-limited diagnostic lines.
#pragma once

#include "netplay/lib/sknt_sched.h"
#include "netplay/lib/sknt_session.h"

#include <cstdint>

// Wrapping-difference time helpers: a is at or after b.
inline bool sched_at_or_after(uint32_t a, uint32_t b) { return int32_t(a - b) >= 0; }
inline bool sched_before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

struct SkntSchedSwitches {
    bool read;
    bool zero_delay, timesync, auto_delay, adapt_delay, gap1_invent, cross_os_diag;
    int gap1_grace_cap; // -1: adaptive
    int invent_grace_floor;
};

// One log line's rate limit.
struct SchedRate {
    bool seen;
    uint32_t at;
};
// True (and restarts the period) when the line may be logged now.
bool sched_rate_due(SchedRate& rate, uint32_t now, uint32_t period_ms);

// Minimum, maximum, sum and count of remote leads.
struct SchedLeadStats {
    int32_t min, max;
    int64_t sum;
    uint32_t n;
    void add(int32_t v)
    {
        min = !n || v < min ? v : min;
        max = !n || v > max ? v : max;
        sum += v;
        n++;
    }
};

struct SchedGraceSlot {
    bool active, expired, budget_logged;
    uint32_t wire, started_ms;
};

// Cleared by sknt_sched_bind and sknt_sched_reset_session.
struct SchedSessionState {
    // time sync
    bool ts_have_wire;
    uint32_t ts_last_wire, ts_last_wire_ms;
    uint32_t ts_stall_until;
    bool ts_stall_active, ts_pace_logged;
    uint32_t ts_ahead_streak, ts_pegged_streak;
    uint32_t mp_count, mp_age_sum, mp_age_max, notes_applied, notes_suppressed_rb, notes_suppressed_off, debt_added;
    SchedLeadStats phase; // restarted by the phase line
    // tip arrival
    bool tip_primed;
    uint32_t tip_last, tip_last_ms;
    // auto-delay window
    uint32_t ad_ticks, ad_misses, late_n, late_sum, late_max;
    int64_t ad_lead_sum;
    bool ad_miss_pending, ad_miss_counted;
    uint32_t ad_miss_start_ms, ad_miss_wire;
    bool have_transit;
    bool have_sampled_sim;
    uint32_t last_sampled_sim;
    // prediction cap
    uint32_t pcap_stalls, pcap_enters, pcap_win_start, pcap_win_count, last_pcap_stall_ms;
    bool pcap_win_open, pcap_stalled_ever;
    uint32_t last_bump_ms;
    bool bumped_ever;
    // cushion
    uint32_t cushion_start_ms;
    // gap-1 grace
    uint32_t g1_expiry_streak, g1_shrink_until;
    bool g1_shrink_open;
    // counters
    uint32_t inv_gap1, inv_gap2, inv_gap3, gap1_graces, gap1_case_a, gap1_case_b;
    uint32_t inv_tip_stale, inv_gap1_legacy, inv_runway, cushion_waits, sc_misses;
    bool counted_cushion_wire, counted_g1_wire;
    uint32_t cushion_wire, g1_wire;
    bool boot_tip_logged;
    bool have_last_invent;
    uint32_t last_invent_ms, burst_n;
    // scorecard window
    bool sc_started;
    uint32_t sc_start_ms, sc_ep0, sc_inv_gap1_0, sc_tip_stale_0;
    uint64_t sc_replay0;
    SchedLeadStats sc_lead;
    uint32_t sc_slack_min, sc_slack_max, sc_slack_n;
    uint64_t sc_slack_sum;
    // cross-OS pacing line: the counts at the last line
    uint32_t x_debt_added, x_gap1, x_gap2, x_gap3, x_graces, x_tip_stale, x_runway, x_cushion;
    SkntSessionStats x_stats;
    bool x_have_stats;
};

// Lasts for the process.
struct SchedProcessState {
    SchedGraceSlot grace[8];
    uint32_t grace_expiry_streak, grace_off_until, grace_wire_ema;
    bool grace_off;
    int32_t ad_last_target;
    uint32_t ad_agree, ad_last_eval_ms, ad_last_change_ms;
    bool ad_eval_started;
    int32_t ad_lead_min;
    bool ad_have_lead_min;
    bool miss_have_wire;
    uint32_t miss_wire, miss_first_ms;
    bool floor_logged;
    SchedRate r_runway, r_phase, r_cross, r_absurd, r_admit_stats, r_hole;
    uint32_t hole_need, hole_tip;
};

extern SkntSchedBinding g_sb;
extern char g_admit_stall_tag[80];
extern uint32_t g_ts_tick_ema_ms, g_ts_debt_ms, g_ts_off_until_ms;
extern uint32_t g_tip_arrival_ema_ms;
extern uint32_t g_transit_x16;
extern bool g_pcap_frozen, g_cushion_rebuild;
extern uint32_t g_absurd_catchup_until_ms;
extern SchedSessionState g_ss;
extern SchedProcessState g_sp;

// The switches, read on first use (and their first-use lines logged).
const SkntSchedSwitches& sched_switches(void);
// Tests only: the next use reads the environment again.
void sknt_sched_forget_switches_for_test(void);
// Tests only: the process-lasting state as at start-up (the switches stay).
void sknt_sched_reset_process_for_test(void);

// Binding reads (a missing field is absent).
uint32_t sched_now(void);
int32_t sched_delay(void);
int32_t sched_prediction(void);
bool sched_episode_active(void);
bool sched_tip_holding(void);
bool sched_media_active(void);
bool sched_desync_hold(void);
bool sched_lockstep_no_invent(uint32_t sim, uint32_t wire, const SkntSessionStats* stats);
uint32_t sched_rtt_raw(void);
SkntSession* sched_session(void);
bool sched_is_host(void);
// R of the RTT rule: the measured RTT when above both the delay-derived floor and 3.
uint32_t sched_rtt_rule(void);
bool sched_timesync_on(uint32_t now);

// One log line: "rbe: " + text + newline, flushed at once.
void sched_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The diagnostics of the admission check and after admission.
void sched_diag_pre_admit(uint32_t sim, uint32_t wire, const SkntSessionStats* stats, uint32_t now);
void sched_scorecard_sample(uint32_t wire, const SkntSessionStats* stats, uint32_t now);
void sched_log_admit_stats(uint32_t now);
void sched_diag_post_admit(uint32_t now);
// The hole diagnostic of a wait whose wire tick lies below the remote tip.
void sched_wire_hole(int slot, uint32_t sim, uint32_t wire, const SkntSessionStats* stats, uint32_t now);
