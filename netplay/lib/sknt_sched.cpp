// The scheduler's binding, switches and admission check: tip arrival, the pre-admit gate,
// time-sync pacing and debt, auto delay with its hysteresis, and the cushion rebuilt after an
// episode. The match layer calls it once per admission attempt on the main thread.
#include "netplay/lib/sknt_sched_internal.h"

#include "netplay/lib/sknt_env.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The struct is copied at bind, but its pointers are followed again on each read, so the match
// layer's variables must outlive the binding.
SkntSchedBinding g_sb;
char g_admit_stall_tag[80];
// Zero in the tick average means no sample yet, and zero in the off deadline means pacing is not
// paused.
uint32_t g_ts_tick_ema_ms, g_ts_debt_ms, g_ts_off_until_ms;
uint32_t g_tip_arrival_ema_ms;
// Sixteenths of a tick: a stored 40 is logged as 2.50 ticks.
uint32_t g_transit_x16;
bool g_pcap_frozen, g_cushion_rebuild;
uint32_t g_absurd_catchup_until_ms;
SchedSessionState g_ss;
// The -1 means no target has been proposed yet. A plain zero would pass the "last >= 0 && last <
// d" test in auto_delay_evaluate and count as an earlier vote to lower D.
SchedProcessState g_sp = [] {
    SchedProcessState p{};
    p.ad_last_target = -1;
    return p;
}();

static SkntSchedSwitches s_switches;

void sched_log(const char* fmt, ...)
{
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    // A message longer than 511 characters is cut, still terminated.
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "rbe: %s\n", line);
    std::fflush(stderr);
}

bool sched_rate_due(SchedRate& rate, uint32_t now, uint32_t period_ms)
{
    // The unsigned difference stays right when the clock wraps: 0x100 minus 0xFFFFFF00 is 512. A
    // refused call leaves the mark alone, so the period runs from the last accepted one; the seen
    // flag lets the first call through whatever the clock says.
    if (rate.seen && now - rate.at < period_ms)
        return false;
    rate.seen = true;
    rate.at = now;
    return true;
}

// ---- switches ----

static int switch_number(const char* first, const char* second, int fallback)
{
    return sknt_env_decimal(sknt_env_first(first, second), fallback);
}

static int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

const SkntSchedSwitches& sched_switches(void)
{
    SkntSchedSwitches& s = s_switches;
    // The environment is read once and the summary logged once; later changes to the variables
    // have no effect until the cached copy is forgotten.
    if (s.read)
        return s;
    s.read = true;
    s.zero_delay = switch_number("RBE_RB_ZERO_DELAY", "PSX_RB_ZERO_DELAY", 0) != 0;
    s.timesync = switch_number("RBE_RB_TIMESYNC", "PSX_RB_TIMESYNC", 1) != 0;
    s.auto_delay = switch_number("RBE_RB_AUTO_DELAY", "PSX_RB_AUTO_DELAY", 1) != 0;
    s.adapt_delay = switch_number("RBE_RB_ADAPT_DELAY", "PSX_RB_ADAPT_DELAY", 1) != 0;
    s.gap1_invent = switch_number("RBE_RB_GAP1_INVENT", "PSX_RB_GAP1_INVENT", 1) != 0;
    const char* cap = sknt_env_first("RBE_RB_GAP1_GRACE_MS", "PSX_RB_GAP1_GRACE_MS");
    // -1 stands for no override, which keeps it apart from an explicit cap of 0 ms.
    s.gap1_grace_cap = cap ? clamp_int(sknt_env_decimal(cap, 0), 0, 40) : -1;
    s.invent_grace_floor = clamp_int(switch_number("RBE_RB_INVENT_GRACE_MS", "PSX_RB_INVENT_GRACE_MS", 8), 0, 200);
    const char* diag = sknt_env_first("RBE_CROSS_OS_PACING_DIAG", "PSX_NETPLAY_CROSS_OS_PACING_DIAG");
    // Only the exact text "1" turns this on, whereas the on/off switches above accept any non-zero
    // number.
    s.cross_os_diag = diag && std::strcmp(diag, "1") == 0;

    if (s.zero_delay)
        sched_log("consumption ZERO-DELAY (legacy: guest tick T plays wire T+D sampled the same admit — no cushion, "
                  "permanent pred_depth 1)");
    else
        sched_log("consumption REAL-DELAY (§44: guest tick T plays wire T; local sample stored at T+D — D is a real "
                  "cushion; RBE_RB_ZERO_DELAY=1 restores legacy)");
    if (s.auto_delay)
        sched_log("auto delay ON (§57: D provisioned from arrival misses/lateness, host-proposed; RBE_RB_AUTO_DELAY=0 "
                  "off)");
    sched_log("gap1 invent %s (short grace then invent while remote_lead healthy%s)", s.gap1_invent ? "ON" : "OFF",
              s.gap1_invent ? "" : "; RBE_RB_GAP1_INVENT=0");
    if (s.gap1_grace_cap >= 0)
        sched_log("gap1 invent grace cap=%d ms (RBE_RB_GAP1_GRACE_MS override; §28 adaptive split disabled)",
                  s.gap1_grace_cap);
    else
        sched_log("gap1 invent grace: adaptive §28 split (healthy/advancing tip waits a few ms; stale tip invents now; "
                  "RBE_RB_GAP1_GRACE_MS forces a flat cap)");
    sched_log("invent grace floor=%d ms (minimum stall before hold-last invent; RBE_RB_INVENT_GRACE_MS — actual "
              "per-stall budget scales up from measured/synth RTT, see 'rb invent grace budget' lines; gap=1 uses a "
              "short cap, see §23)",
              s.invent_grace_floor);
    return s;
}

void sknt_sched_forget_switches_for_test(void) { s_switches = SkntSchedSwitches{}; }

void sknt_sched_reset_process_for_test(void)
{
    g_sp = SchedProcessState{};
    // Must match the initializer of g_sp, since value initialization alone would leave 0 here.
    g_sp.ad_last_target = -1;
}

// ---- binding reads ----

uint32_t sched_now(void) { return g_sb.now_ms ? g_sb.now_ms(g_sb.user) : 0; }
int32_t sched_delay(void) { return g_sb.delay ? *g_sb.delay : 0; }
int32_t sched_prediction(void) { return g_sb.prediction ? *g_sb.prediction : 0; }
bool sched_episode_active(void) { return g_sb.episode_active && g_sb.episode_active(g_sb.user); }
bool sched_tip_holding(void) { return g_sb.tip_holding && g_sb.tip_holding(g_sb.user); }
bool sched_media_active(void) { return g_sb.media_active && g_sb.media_active(g_sb.user); }
bool sched_desync_hold(void) { return g_sb.desync_hold && g_sb.desync_hold(g_sb.user); }
bool sched_lockstep_no_invent(uint32_t sim, uint32_t wire, const SkntSessionStats* stats)
{
    return g_sb.lockstep_no_invent && g_sb.lockstep_no_invent(g_sb.user, sim, wire, stats);
}
uint32_t sched_rtt_raw(void) { return g_sb.rtt_ms ? g_sb.rtt_ms(g_sb.user) : 0; }
SkntSession* sched_session(void) { return g_sb.session ? *g_sb.session : nullptr; }
// Without a slot pointer the machine does not count as host, so it proposes no delay changes.
bool sched_is_host(void) { return g_sb.local_slot && *g_sb.local_slot == 0; }

// The measured round trip is used only when it exceeds a floor that grows with D: 17 for D of 0 or
// less, 8 for D 1 and 2, then 17 * D / 4 capped at 24. With D 3 the floor is 12, so a measured 40
// gives 40 and a measured 10 gives 12.
uint32_t sched_rtt_rule(void)
{
    const int32_t d = sched_delay();
    uint32_t floor;
    if (d <= 0)
        floor = 17;
    else if (17 * int64_t(d) <= 35)
        floor = 8;
    else
        floor = 17 * int64_t(d) / 4 < 24 ? uint32_t(17 * d / 4) : 24;
    const uint32_t rtt = sched_rtt_raw();
    return rtt > floor && rtt > 3 ? rtt : floor;
}

bool sched_timesync_on(uint32_t now)
{
    if (!sched_switches().timesync)
        return false;
    if (g_ts_off_until_ms) {
        if (sched_before(now, g_ts_off_until_ms))
            return false;
        // The expired deadline is erased because times compare as wrapping differences; left in
        // place, it would look like a future time again once the clock had moved far enough.
        g_ts_off_until_ms = 0;
    }
    return true;
}

// ---- binding and session ----

static void clear_session_state(void)
{
    // Session state that lives outside g_ss has to be cleared by name, so a new global of that
    // kind needs its own line here. g_sp is left alone on purpose of its lifetime: it spans
    // sessions.
    g_ss = SchedSessionState{};
    g_admit_stall_tag[0] = 0;
    g_ts_tick_ema_ms = g_ts_debt_ms = g_ts_off_until_ms = 0;
    g_tip_arrival_ema_ms = 0;
    g_transit_x16 = 0;
    g_pcap_frozen = g_cushion_rebuild = false;
    g_absurd_catchup_until_ms = 0;
}

void sknt_sched_bind(const SkntSchedBinding* binding)
{
    clear_session_state();
    g_sb = binding ? *binding : SkntSchedBinding{};
}

void sknt_sched_reset_session(void) { clear_session_state(); }

int sknt_sched_real_delay_enabled(void) { return sched_switches().zero_delay ? 0 : 1; }

uint32_t sknt_sched_wire_for_sim(uint32_t sim)
{
    if (sknt_sched_real_delay_enabled() || !g_sb.delay)
        return sim;
    // Zero-delay mode only: with D 3, sim tick 100 consumes wire tick 103.
    return sim + uint32_t(clamp_int(*g_sb.delay, 0, 255));
}

void sknt_sched_sync_delay_from_session(void)
{
    SkntSession* s = sched_session();
    if (!s || !g_sb.delay)
        return;
    uint32_t c = sknt_session_committed_delay(s);
    if (c < 2)
        return;
    // The lift changes only the local copy. The session still reports 2, so each later call lifts
    // it again, and floor_logged keeps the message to one per process.
    if (c == 2 && sknt_sched_real_delay_enabled() && g_sb.rollback_floor && *g_sb.rollback_floor) {
        c = 3;
        if (!g_sp.floor_logged) {
            g_sp.floor_logged = true;
            sched_log("delay floor %u → %u (rollback min D; lobby seed was undersized)", 2u, 3u);
        }
    }
    // Comparing after the lift keeps repeated calls silent while D already matches.
    if (int32_t(c) != *g_sb.delay) {
        sched_log("delay committed %d → %u (session)", *g_sb.delay, c);
        *g_sb.delay = int32_t(c);
    }
}

// ---- stall tag ----

void sknt_sched_set_admit_stall(const char* text)
{
    if (!text || !text[0]) {
        g_admit_stall_tag[0] = 0;
        return;
    }
    size_t n = std::strlen(text);
    if (n > sizeof g_admit_stall_tag - 1)
        n = sizeof g_admit_stall_tag - 1;
    std::memcpy(g_admit_stall_tag, text, n);
    g_admit_stall_tag[n] = 0;
}

void sknt_sched_clear_admit_stall(void) { g_admit_stall_tag[0] = 0; }
// This is the live buffer, not a copy: a later set or clear changes what the caller is holding.
const char* sknt_sched_admit_stall_tag(void) { return g_admit_stall_tag; }

// ---- admission check ----

static void note_tip_arrival(uint32_t tip, uint32_t now)
{
    // The first tip has no predecessor to measure from, so it only sets the reference.
    if (!g_ss.tip_primed) {
        g_ss.tip_primed = true;
        g_ss.tip_last = tip;
        g_ss.tip_last_ms = now;
        return;
    }
    if (tip == g_ss.tip_last)
        return;
    const uint32_t dt = now - g_ss.tip_last_ms;
    // The average moves a quarter of the way to each new gap: 16 with a gap of 24 gives (24 + 48)
    // / 4 = 18. A gap of 0 or above 250 ms is left out, yet the reference below still moves, so
    // one long pause does not spoil the next gap.
    if (dt >= 1 && dt <= 250)
        g_tip_arrival_ema_ms = g_tip_arrival_ema_ms ? (dt + 3 * g_tip_arrival_ema_ms) / 4 : dt;
    g_ss.tip_last = tip;
    g_ss.tip_last_ms = now;
}

// Step 3 of the admission check: true holds for pacing.
static bool timesync_pacing(uint32_t wire, uint32_t now)
{
    // Active media forgives the whole debt and ends a running stall, so no pacing is owed when it
    // finishes.
    if (sched_media_active()) {
        g_ts_debt_ms = 0;
        g_ss.ts_stall_active = false;
        return false;
    }
    // A held tick comes back with the same wire number, so this block runs once per tick: retries
    // neither shave again nor move the stall's deadline.
    if (!g_ss.ts_have_wire || wire != g_ss.ts_last_wire) {
        const uint32_t dt = now - g_ss.ts_last_wire_ms;
        // Only a step of exactly one tick is timed; a jump or a rewind would not measure one
        // tick's length. The average moves by an eighth: 16 with a step of 24 gives (24 + 112) / 8
        // = 17.
        if (g_ss.ts_have_wire && g_ss.ts_last_wire != 0 && wire == g_ss.ts_last_wire + 1 && dt >= 1 && dt <= 250)
            g_ts_tick_ema_ms = g_ts_tick_ema_ms ? (dt + 7 * g_ts_tick_ema_ms) / 8 : dt;
        g_ss.ts_have_wire = true;
        g_ss.ts_last_wire = wire;
        g_ss.ts_last_wire_ms = now;
        if (g_ts_debt_ms > 0) {
            const uint32_t debt = g_ts_debt_ms;
            // Debt is paid in small pieces and deducted when the stall starts, not when it ends. A
            // debt of 14 ms is spread over three ticks as 6, 6 and 2.
            const uint32_t shave = debt < 6 ? debt : 6;
            g_ts_debt_ms -= shave;
            g_ss.ts_stall_until = now + shave;
            g_ss.ts_stall_active = true;
            // Logs the first shave of a run and those that clear the debt, leaving the ones
            // between silent.
            if (!g_ss.ts_pace_logged || debt < 7)
                sched_log("timesync pacing (debt=%u ms tick=%u ms — shaving <=6 ms/tick)", debt, g_ts_tick_ema_ms);
            g_ss.ts_pace_logged = true;
        } else {
            g_ss.ts_pace_logged = false; // the run of shaves ended
        }
    }
    if (g_ss.ts_stall_active) {
        // Since a shave is at least 1 ms, the attempt that starts a stall is itself held; the
        // first attempt at or past the deadline clears the stall and goes on.
        if (sched_before(now, g_ss.ts_stall_until)) {
            sknt_sched_set_admit_stall("timesync_pace");
            return true;
        }
        g_ss.ts_stall_active = false;
    }
    return false;
}

// Turns a lasting negative remote lead, meaning this machine runs ahead of the newest remote tick,
// into pacing debt. It counts passes through the admission check, so a tick that is tried again
// counts again.
static void ahead_streak(uint32_t sim, uint32_t wire, const SkntSessionStats* st)
{
    if (sched_media_active() || sched_episode_active() || sched_tip_holding() ||
        sched_lockstep_no_invent(sim, wire, st) || st->remote_lead >= 0) {
        g_ss.ts_ahead_streak = 0;
        return;
    }
    g_ss.ts_ahead_streak++;
    // Debt is added at a streak of 8, then at 12, 16 and so on, so a brief dip costs nothing.
    if (g_ss.ts_ahead_streak < 8 || g_ss.ts_ahead_streak % 4)
        return;
    const uint32_t ema = g_ts_tick_ema_ms;
    // Half a tick, kept within 4..12 ms, or 8 ms before a tick has been measured.
    const uint32_t k = ema ? (ema / 2 < 4 ? 4 : ema / 2 > 12 ? 12 : ema / 2) : 8;
    const uint32_t cap = ema ? 3 * ema : 50;
    const uint32_t before = g_ts_debt_ms;
    // The cap limits growth but does not cut debt already above it, which can happen when the tick
    // average falls. With a tick of 16 ms the cap is 48, so a debt of 44 grows by 4 rather than 8.
    g_ts_debt_ms = before + k > cap ? (before > cap ? before : cap) : before + k;
    g_ss.debt_added += g_ts_debt_ms - before;
}

static void request_auto_delay(int32_t d, int32_t target, uint32_t now, uint32_t ticks, uint32_t misses,
                               uint32_t late_n, uint32_t late_sum, uint32_t late_max, int64_t lead_sum, int32_t lead_min)
{
    // Lowering D is refused for 30 s after a stall at the prediction cap; raising it is not.
    if (target < d && g_ss.pcap_stalled_ever && now - g_ss.last_pcap_stall_ms < 30000)
        return;
    // When the session refuses, the votes and the time of the last change stay as they were, so a
    // later evaluation can ask again. D itself is not touched here; it follows in
    // sknt_sched_sync_delay_from_session once the session has committed the change.
    if (!sknt_session_request_delay_change(sched_session(), target))
        return;
    // Zero means no change has been made yet, so a clock reading of 0 is stored as 1.
    g_sp.ad_last_change_ms = now ? now : 1;
    g_sp.ad_agree = 0;
    const uint32_t m = misses * 1000u / ticks;
    sched_log("auto delay %d → %d (arrival: miss=%u/%u (%u‰) late avg=%ums max=%ums n=%u lead_avg=%.2f lead_min=%d "
              "transit_est=%.2f ticks)",
              d, target, misses, ticks, m, late_n ? late_sum / late_n : 0u, late_max, late_n,
              double(lead_sum) / double(ticks), lead_min, double(g_transit_x16) / 16.0);
}

static void auto_delay_evaluate(uint32_t now)
{
    const uint32_t ticks = g_ss.ad_ticks, misses = g_ss.ad_misses;
    const uint32_t late_n = g_ss.late_n, late_sum = g_ss.late_sum, late_max = g_ss.late_max;
    const int64_t lead_sum = g_ss.ad_lead_sum;
    const int32_t lead_min = g_sp.ad_have_lead_min ? g_sp.ad_lead_min : 0;
    // The window is emptied before any early return, so samples from a short or media window are
    // dropped and not mixed into the next one.
    g_ss.ad_ticks = g_ss.ad_misses = g_ss.late_n = g_ss.late_sum = g_ss.late_max = 0;
    g_ss.ad_lead_sum = 0;
    g_sp.ad_have_lead_min = false;
    if (sched_media_active())
        return;
    // Too few ticks also cancel the votes gathered so far. The divisions by ticks below and in
    // request_auto_delay rely on this check.
    if (ticks < 120) {
        g_sp.ad_agree = 0;
        return;
    }
    const int32_t d = sched_delay();
    const int64_t avg16 = lead_sum * 16 / int64_t(ticks);
    // With no transit the lead would be D - 1, so the shortfall is the transit time in sixteenths
    // of a tick. D 4 with an average lead of 1.5 gives 64 - 24 - 16 = 24, or 1.5 ticks; the result
    // is kept within 0..12 ticks.
    int64_t s = 16 * int64_t(d) - avg16 - 16;
    s = s < 0 ? 0 : s > 192 ? 192 : s;
    g_transit_x16 = g_ss.have_transit ? (7 * g_transit_x16 + uint32_t(s)) / 8 : uint32_t(s);
    g_ss.have_transit = true;
    // Guests stop only here because cushion_check needs the transit estimate on both sides.
    if (!sched_is_host())
        return;

    const uint32_t m = misses * 1000u / ticks;
    int32_t target;
    // Below 21 misses per thousand, or with no lateness recorded, D is not raised. It is lowered
    // only when the rate rounds down to 0 and the worst lead leaves room: D 8 with a lowest lead
    // of 4 gives 6, which would leave that lead at 2.
    if (late_n == 0 || m < 21) {
        target = d;
        if (m == 0 && lead_min > 2)
            target = d - lead_min + 2;
    } else {
        const uint32_t tick = g_ts_tick_ema_ms ? g_ts_tick_ema_ms : 17;
        const uint32_t avg = late_sum / late_n;
        // The average lateness is rounded up to whole ticks and limited to 1 or 2; the worst lead
        // may raise the step to at most 4. With a 16 ms tick, 20 ms late gives k 2, and a lowest
        // lead of -2 gives w 3, so D 4 becomes 7.
        const int32_t k = (avg + tick - 1) / tick < 2 ? 1 : 2;
        const int32_t w = 1 - lead_min;
        target = d + (w > k ? (w < 4 ? w : 4) : k);
    }
    const int32_t floor = g_sb.relay_forced ? 6 : 3;
    // The clamp also applies when the window asked for no change, so a D of 2 yields a target of 3
    // even without misses.
    target = target < floor ? floor : target > 16 ? 16 : target;

    int32_t& last = g_sp.ad_last_target;
    uint32_t& agree = g_sp.ad_agree;
    const uint32_t changed = g_sp.ad_last_change_ms;
    if (target == d) {
        agree = 0;
        last = d;
        return;
    }
    // Two different wishes to lower D still agree with each other, and the more cautious one wins:
    // with D 8, a 5 followed by a 6 counts as two votes for 6.
    if (target < d && last >= 0 && last < d) {
        if (last > target)
            target = last;
        last = target;
        agree++;
    } else if (target == last) {
        agree++;
    } else {
        last = target;
        agree = 1;
        // The first change of the process needs no second vote; later ones need two evaluations
        // that agree.
        if (changed == 0)
            request_auto_delay(d, target, now, ticks, misses, late_n, late_sum, late_max, lead_sum, lead_min);
        return;
    }
    if (agree < (changed == 0 ? 1u : 2u))
        return;
    // Votes are kept while this wait lasts, so a steady wish to lower D goes out at the first
    // evaluation after the 30 s.
    if (target < d && changed != 0 && now - changed < 30000)
        return;
    request_auto_delay(d, target, now, ticks, misses, late_n, late_sum, late_max, lead_sum, lead_min);
}

static void auto_delay_tick(uint32_t now)
{
    if (!sched_switches().auto_delay || !sched_session() || !sknt_sched_real_delay_enabled())
        return;
    // The first call only starts the clock, so the first evaluation has a full 5 s window behind
    // it.
    if (!g_sp.ad_eval_started) {
        g_sp.ad_eval_started = true;
        g_sp.ad_last_eval_ms = now;
        return;
    }
    if (now - g_sp.ad_last_eval_ms < 5000)
        return;
    g_sp.ad_last_eval_ms = now;
    auto_delay_evaluate(now);
}

static void sample_tick(uint32_t sim, uint32_t wire, const SkntSessionStats* st, uint32_t now)
{
    // Admission may try one sim tick many times; only the first attempt that passes the holds is
    // sampled. The separate flag is needed because 0 is a possible tick number.
    if (g_ss.have_sampled_sim && g_ss.last_sampled_sim == sim)
        return;
    g_ss.have_sampled_sim = true;
    g_ss.last_sampled_sim = sim;
    const int32_t lead = st->remote_lead;
    // Leads seen during an episode or a held tip, or beyond 31 ticks either way, would distort the
    // averages. The scorecard below still receives them.
    if (!sched_episode_active() && !sched_tip_holding() && lead >= -31 && lead <= 31) {
        g_ss.ad_ticks++;
        g_ss.ad_lead_sum += lead;
        if (!g_sp.ad_have_lead_min || lead < g_sp.ad_lead_min)
            g_sp.ad_lead_min = lead;
        g_sp.ad_have_lead_min = true;
    }
    sched_scorecard_sample(wire, st, now);
}

static void cushion_check(const SkntSessionStats* st, uint32_t now)
{
    if (!g_cushion_rebuild || sched_episode_active())
        return;
    const int32_t d = sched_delay();
    const int32_t pv = sched_prediction();
    const int64_t lo = d > 0 ? d : 0;
    const int64_t p = pv < 1 ? 4 : pv;
    // The band of a full cushion: D 3 with P 8 accepts leads 3 to 11.
    const int64_t hi = lo + 2 > p + d ? lo + 2 : p + d;
    int64_t achievable = int64_t(d) - 1;
    if (g_ss.have_transit) {
        // Transit, rounded to the nearest tick, lowers the lead that can be expected. D 5 with an
        // estimate of 24 sixteenths gives 5 - 1 - 2 = 2, so waiting for a lead of 5 might never
        // end.
        int64_t q = int64_t(d) - 1 - int64_t((g_transit_x16 + 8) / 16);
        if (q < 2)
            q = 1;
        achievable = achievable < q ? achievable : q;
    }
    const int64_t lead = st->remote_lead;
    if (lead >= lo && lead <= hi) {
        g_cushion_rebuild = false;
        g_absurd_catchup_until_ms = 0;
        sched_log("cushion rebuilt FULL remote_lead=%d D=%d", int(lead), d);
    } else if (lead >= achievable && lead < lo) {
        // Time is counted from the boundary that began the rebuild, not from when the lead reached
        // this range. A partial cushion is accepted only after 400 ms, leaving time for a full
        // one.
        const uint32_t held = now - g_ss.cushion_start_ms;
        if (held > 399) {
            g_cushion_rebuild = false;
            g_absurd_catchup_until_ms = 0;
            sched_log("cushion rebuilt ACH remote_lead=%d achievable=%d D=%d transit_est=%.2f held=%ums", int(lead),
                      int(achievable), d, double(g_transit_x16) / 16.0, held);
        }
    } else if (lead > hi) {
        // A lead above the band does not finish the rebuild; it only lets an armed catchup expire.
        if (g_absurd_catchup_until_ms && sched_at_or_after(now, g_absurd_catchup_until_ms))
            g_absurd_catchup_until_ms = 0;
        if (sched_rate_due(g_sp.r_absurd, now, 1000)) {
            if (g_absurd_catchup_until_ms)
                sched_log("cushion CATCHUP (absurd lead=%d > %d — invent allowed until catchup expires)", int(lead),
                          int(hi));
            else
                sched_log("cushion KEEP (absurd lead=%d > %d — not a rebuilt cushion; refuse invent)", int(lead),
                          int(hi));
        }
    }
}

int sknt_sched_pre_admit(uint32_t sim, uint32_t wire, const SkntSessionStats* st)
{
    if (!st)
        return 0;
    const uint32_t now = sched_now();
    // Noted before any hold can return, so remote arrivals are still timed while this machine
    // waits.
    note_tip_arrival(st->highest_remote_tip, now);

    // The gate comes before pacing, and a held attempt adds nothing to the statistics below. An
    // empty text from the gate clears the tag but still holds.
    if (g_sb.pre_admit_hold) {
        const char* text = nullptr;
        if (g_sb.pre_admit_hold(g_sb.user, sim, wire, &text)) {
            sknt_sched_set_admit_stall(text ? text : "pre_admit_hold");
            return 1;
        }
    }
    const bool ts_on = sched_timesync_on(now);
    if (ts_on && !sched_episode_active() && timesync_pacing(wire, now))
        return 1;

    g_ss.phase.add(st->remote_lead);

    if (ts_on)
        ahead_streak(sim, wire, st);
    sched_diag_pre_admit(sim, wire, st, now);
    // Runs before sample_tick, so the current tick belongs to the next window, and before
    // cushion_check, which then sees the fresh transit estimate.
    auto_delay_tick(now);
    sample_tick(sim, wire, st, now);
    cushion_check(st, now);
    return 0;
}

// ---- notes from the rollback driver ----

void sknt_sched_note_mispredict(uint32_t depth)
{
    g_ss.mp_count++;
    g_ss.mp_age_sum += depth;
    if (depth > g_ss.mp_age_max)
        g_ss.mp_age_max = depth;
    if (!sched_switches().timesync)
        return;
    // The correction is already in the mispredict counters above; in these states it just adds no
    // debt.
    if (sched_episode_active() || sched_tip_holding() || sched_media_active()) {
        g_ss.notes_suppressed_rb++;
        return;
    }
    const uint32_t now = sched_now();
    if (g_ts_off_until_ms) {
        if (sched_before(now, g_ts_off_until_ms)) {
            g_ss.notes_suppressed_off++;
            return;
        }
        g_ts_off_until_ms = 0;
    }
    const uint32_t ema = g_ts_tick_ema_ms;
    const uint32_t r = ema ? ema + ema / 4 : 20;
    const int32_t d = sched_delay();
    const uint32_t base = d < 1 ? 2u : uint32_t(d);
    // Only depth beyond D, or beyond 2 when D is below 1, costs extra. With a 16 ms tick r is 20,
    // so depth 7 at D 3 adds 20 + 20 = 40 ms, and a debt of 10 then stops at the cap of 48.
    const uint64_t o = depth > base ? uint64_t(r) * (depth - base) / 4 : 0;
    const uint32_t cap = ema ? 3 * ema : 50;
    // Counts corrections that find the debt already at its cap. The 18th in a row drops the debt
    // and pauses pacing for 10 s; one that finds it below the cap starts the count over.
    if (g_ts_debt_ms >= cap) {
        if (++g_ss.ts_pegged_streak >= 18) {
            g_ss.ts_pegged_streak = 0;
            g_ts_debt_ms = 0;
            g_ts_off_until_ms = now + 10000 ? now + 10000 : 1;
            sched_log("timesync OFF 10s (mispredicts keep landing at the pacing cap — transit latency, not phase skew)");
            return;
        }
    } else {
        g_ss.ts_pegged_streak = 0;
    }
    const uint64_t sum = uint64_t(g_ts_debt_ms) + r + o;
    g_ts_debt_ms = sum > cap ? cap : uint32_t(sum);
    g_ss.notes_applied++;
    g_ss.debt_added += uint32_t(r + o);
}

void sknt_sched_note_episode_boundary(void)
{
    g_ss.ts_pegged_streak = 0;
    // Further boundaries during a rebuild keep the first start time, so a chain of episodes does
    // not keep postponing the 400 ms rule in cushion_check.
    if (g_cushion_rebuild)
        return;
    const uint32_t now = sched_now();
    g_ss.cushion_start_ms = now ? now : 1;
    g_cushion_rebuild = true;
}

void sknt_sched_timesync_on_episode_boundary(const void*) { sknt_sched_note_episode_boundary(); }

void sknt_sched_arm_absurd_invent_catchup(void)
{
    // Arming again restarts the full window, while a rebuilt cushion ends it early. Zero means not
    // armed, hence the 1 below.
    const uint32_t until = sched_now() + 2500;
    g_absurd_catchup_until_ms = until ? until : 1;
    sched_log("absurd invent catchup armed %u ms (baseline-abort realign — invent allowed despite absurd lead)", 2500u);
}
