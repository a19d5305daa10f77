// Input reconciliation: each pass looks at the last 65 ticks of every remote slot whose frame
// in the history was predicted and whose real input has arrived, and decides per tick. A
// button mispredict at a tick whose digests already agree changed nothing that matters and is
// promoted silently; while the driver may not rewind (cooldown, promote sweep, movie lockstep)
// a correction is promoted and a completed tick's rewind is remembered for later; otherwise
// the input contract absorbs small stick differences, a movie's deferral lets releases through,
// and anything else asks the driver for a rewind. A release also replaces the predicted frames
// after it that still hold the released buttons, so the next rewind does not replay them.
#include "netplay/session/np_rb_reconcile.h"

#include "netplay/session/netplay_rb.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_sched.h"
#include "netplay/session/np_state.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/snapshot/netplay_snap.h"

#include <cstdio>

// A pass samples the driver's restrictions once, may start a rewind left over from an earlier
// pass, then sends the predicted ticks of the remote slots through reconcile_tick, and last lets
// coalesce_ahead extend a held episode. Corrections enter the history through sknt_ih_promote
// before a rewind is asked for, so the order inside those helpers matters. g_np_deferred_rewind
// carries an owed rewind from pass to pass and g_np.wire_rewind_busy guards against nested
// requests. The file-level s_ values serve the log lines alone and steer no decision.
NpDeferredRewind g_np_deferred_rewind { 0, 0, -1, 0 };

namespace {

// Counted back from the current tick, which is itself looked at: at tick 200 the range is 136 to
// 200.
constexpr u32 k_lookback = 64;
constexpr u32 k_scrub_ahead = 9;
// Marks "no tick" in the log memory and is also the largest u32, against which the sums below are
// checked for overflow.
constexpr u32 k_none = 0xFFFFFFFFu;

// The first case of one kind in a pass, and how many there were.
struct Tally {
    u32 n, first_t;
    int slot;
    u16 pub, wire;
    const char* reason;
    void note(u32 t, int s, const SkntInputFrame& p, const SkntInputFrame& a, const char* why = nullptr)
    {
        // The fields keep the first case of the pass, reason included; later cases raise n alone.
        if (!n++) {
            first_t = t;
            slot = s;
            pub = p.buttons;
            wire = a.buttons;
            reason = why;
        }
    }
};

// opened and refused split the request cases by the driver's answer, while the other tallies never
// reach the driver.
struct PassCounts {
    Tally silent, no_replay, soft, contract, request;
    u32 opened, refused;
};

u32 s_last_summary_sim = k_none;
u32 s_suppressed_summaries;
u32 s_coalesce_tip = k_none, s_coalesce_edge = k_none, s_coalesce_repeats;

bool side_equal(const SkntInputFrame& a, const SkntInputFrame& b)
{
    // Buttons and the left stick are left out on purpose: a difference here is one the contract
    // may not absorb on a completed tick.
    return a.pad_type == b.pad_type && a.rx == b.rx && a.ry == b.ry;
}
bool same_input(const SkntInputFrame& a, const SkntInputFrame& b)
{
    return a.buttons == b.buttons && a.lx == b.lx && a.ly == b.ly && side_equal(a, b);
}
// Active-low words: A keeps every button P left up and lets go of at least one P held.
bool release_only(const SkntInputFrame& p, const SkntInputFrame& a)
{
    // With P = FFEF (one button held) and A = FFFF, P & ~A is 0, so this is a release. With A =
    // FFDF the result is 0020, a new press, and the test fails even though a button was also let
    // go. The right stick and pad type are not compared, so callers check side_equal as well.
    return p.lx == a.lx && p.ly == a.ly && p.buttons != a.buttons && (p.buttons & ~a.buttons) == 0;
}
bool presses_new(const SkntInputFrame& p, const SkntInputFrame& a) { return (p.buttons & ~a.buttons & 0xFFFF) != 0; }

bool running_rollback_match(void)
{
    return g_np.active && g_np.rollback && g_np.session && sknt_session_is_running(g_np.session);
}

// The remote input of slot for sim tick t as the history would hold it.
bool wire_frame(int slot, u32 t, SkntInputFrame* out)
{
    SkntInput in {};
    // The history counts in sim ticks and the session in wire ticks, so the tick is mapped first.
    // An input not marked valid is treated as not yet arrived.
    if (!sknt_session_peek_remote_input(g_np.session, slot, np_sched_wire_for_sim(t), &in) || !in.valid)
        return false;
    const PsxNetPad pad = np_pad_of_input(&in);
    netplay_ih_pad_to_frame(&pad, t, 0, out);
    return true;
}

bool hc_silent_on(void)
{
    // The flag limits the log line to the first call; the switch itself is asked again each time.
    static bool announced;
    const bool on = psx_switch_int("PSX_RB_HC_SILENT") != 0;
    if (!announced) {
        announced = true;
        std::fprintf(stderr,
            "corvane: rb hc-silent promote %s (button mispredict + hash_confirm through tick → hist only; "
            "PSX_RB_HC_SILENT=0 disables)\n",
            on ? "ON" : "OFF");
    }
    return on;
}

bool driver_idle(void)
{
    return !psx_netplay_rb_active() && !psx_netplay_rb_tip_holding() && !psx_netplay_rb_load_pending();
}

void promote(int slot, const SkntInputFrame& a) { sknt_ih_promote(&g_np.history, slot, &a); }

void forget_deferred(void) { g_np_deferred_rewind = NpDeferredRewind { 0, 0, -1, 0 }; }

// Begins the deferred rewind once nothing restricts it, or forgets it once the digests agree.
void run_deferred_rewind(void)
{
    NpDeferredRewind& d = g_np_deferred_rewind;
    if (!d.valid)
        return;
    // Tested before the idle check, so a rewind that became needless is dropped even while the
    // driver is busy.
    if (sknt_hc_confirm_through(&g_np.hc, d.tick)) {
        forget_deferred();
        return;
    }
    if (!driver_idle())
        return;
    if (!d.logged) {
        d.logged = 1;
        std::fprintf(stderr,
            "corvane: rb deferred rewind t=%u slot=%d (completed-tick correction was promote-only in "
            "cooldown)\n",
            d.tick, int(d.slot));
    }
    // When the driver refuses, the record stays valid and a later pass tries again, with logged
    // keeping the line above from repeating.
    if (psx_netplay_rb_begin_rewind(d.tick, d.slot)) {
        g_np.admitted = 0;
        forget_deferred();
    }
}

void remember_deferred(u32 t, int slot)
{
    NpDeferredRewind& d = g_np_deferred_rewind;
    // The earliest tick wins, since a rewind there also replays the later ones: with 120 pending,
    // 125 is ignored and 110 replaces it.
    if (d.valid && d.tick <= t)
        return;
    d = NpDeferredRewind { 1, t, slot, 0 };
}

void request_rewind(u32 t, int slot, const SkntInputFrame& p, const SkntInputFrame& a, PassCounts* c)
{
    // The flag is held across the driver call below, so a request made from inside it returns here
    // and changes nothing.
    if (g_np.wire_rewind_busy)
        return;
    g_np.wire_rewind_busy = 1;
    g_np.wire_rewinds++;
    g_np.wire_rewind_tick = t;
    g_np.wire_rewind_slot = slot;
    c->request.note(t, slot, p, a);
    // The history is corrected before the rewind begins, so that the replay finds the real input
    // and not the prediction it is meant to undo.
    promote(slot, a);
    if (release_only(p, a))
        np_scrub_ahead_predicted(slot, t, &a);
    if (psx_netplay_rb_begin_rewind(t, slot)) {
        g_np.admitted = 0;
        c->opened++;
    } else {
        c->refused++;
        // A refusal during a tip hold is passed on to the hold; at other times it is just counted.
        if (psx_netplay_rb_tip_holding())
            psx_netplay_rb_tip_hold_block_quiet(1);
    }
    g_np.wire_rewind_busy = 0;
}

struct Restrictions {
    const char* promote_only; // the reason, or null
    bool fmv_defer;
};

// One predicted tick of one slot against what arrived for it.
void reconcile_tick(
    u32 now, u32 t, int slot, const SkntInputFrame& p, const SkntInputFrame& a, const Restrictions& r, PassCounts* c)
{
    // The current tick, t == now, has not completed: it takes neither the silent path nor a
    // deferred rewind.
    const bool past = t < now;
    const bool side_eq = side_equal(p, a);
    const bool equal = same_input(p, a);
    const bool release = release_only(p, a);
    // Comes before the restrictions, so a tick whose digests agree leaves no deferred rewind
    // behind during a cooldown. A changed pad type or right stick never takes this path.
    if (side_eq && p.buttons != a.buttons && past && hc_silent_on() && sknt_hc_confirm_through(&g_np.hc, t)) {
        promote(slot, a);
        if (release)
            np_scrub_ahead_predicted(slot, t, &a);
        c->silent.note(t, slot, p, a);
        return;
    }
    if (equal && r.promote_only) {
        promote(slot, a);
        return;
    }
    if (!equal) {
        // The argument is how many ticks late the correction is: 5 for tick 195 at sim 200, and 0
        // for the current one.
        np_sched_note_mispredict(now - t);
        if (r.promote_only) {
            promote(slot, a);
            if (past)
                remember_deferred(t, slot);
            c->no_replay.note(t, slot, p, a, r.promote_only);
            return;
        }
    }
    // The contract is asked about the current tick in any case, but about a completed one only
    // while the right stick and pad type match.
    if (!past || side_eq) {
        SkntContractFrame cp {}, ca {};
        sknt_ih_frame_to_contract(&p, &cp);
        sknt_ih_frame_to_contract(&a, &ca);
        SkntContractParams params {};
        sknt_input_contract_params_init_defaults(&params);
        SkntStickPolicy policy {};
        policy.user = &g_np.hc;
        // Lets the contract ask whether the digests are confirmed through the predicted frame's
        // tick; user must point at the confirmation record that the gate casts back to.
        policy.hook5 = np_hash_confirm_promote_gate;
        // An answer of 2 or more means the real frame may replace the prediction without a replay;
        // a lower one falls through to the choices below.
        if (sknt_input_contract_stick_replace_decide(&cp, &ca, past ? 1 : 0, &params, &policy) >= 2) {
            promote(slot, a);
            if (!equal && release)
                np_scrub_ahead_predicted(slot, t, &a);
            c->contract.note(t, slot, p, a);
            return;
        }
    }
    // During a movie's deferral a pure release is promoted, while a press still rewinds: P = FFFF
    // and A = BFFF give 4000 in presses_new. What remains for the last branch is a change without
    // a new press, such as the left stick alone. Without the deferral a release is let through
    // just during the unlock grace, and a changed right stick or pad type always leads to a rewind
    // request.
    if (r.fmv_defer && side_eq && release) {
        promote(slot, a);
        np_scrub_ahead_predicted(slot, t, &a);
        c->soft.note(t, slot, p, a);
    } else if (side_eq && release && psx_netplay_rb_fmv_unlock_grace_active()) {
        promote(slot, a);
        np_scrub_ahead_predicted(slot, t, &a);
        c->soft.note(t, slot, p, a, "unlock-grace-release");
    } else if (!side_eq || !r.fmv_defer || presses_new(p, a)) {
        request_rewind(t, slot, p, a, c);
    } else {
        promote(slot, a);
        if (!equal)
            c->no_replay.note(t, slot, p, a, "fmv-nopress");
    }
}

bool is_remote(int slot) { return slot != g_np.local_slot; }

void coalesce_line(u32 tip, u32 edge, int slot, u16 tip_btn)
{
    // The same tip and edge can come up pass after pass while the hold lasts, so repeats are
    // counted and reported with the next different pair.
    if (tip == s_coalesce_tip && edge == s_coalesce_edge) {
        s_coalesce_repeats++;
        return;
    }
    if (s_coalesce_repeats)
        std::fprintf(stderr, "corvane: rb tip-hold coalesce-ahead (suppressed %u repeats)\n", s_coalesce_repeats);
    s_coalesce_repeats = 0;
    s_coalesce_tip = tip;
    s_coalesce_edge = edge;
    std::fprintf(
        stderr, "corvane: rb tip-hold coalesce-ahead tip=%u edge=%u slot=%d tip_btn=%04x\n", tip, edge, slot, tip_btn);
}

// While the driver holds at the tip: the first remote input past the target that differs from
// the target's frame extends the episode, else begins a rewind there. 1 when either happened.
bool coalesce_ahead(void)
{
    if (g_np.wire_rewind_busy || !psx_netplay_rb_tip_holding() || psx_netplay_rb_load_pending()
        || psx_netplay_rb_is_resimulating())
        return false;
    const u32 e = psx_netplay_rb_episode_target(), runway = psx_netplay_rb_tip_runway();
    // Target 0 or an empty runway leaves nothing to compare, and the last test keeps e + runway
    // from wrapping.
    if (!e || !runway || e > k_none - runway)
        return false;
    for (int slot = 0; slot < g_np.seats; slot++) {
        SkntInputFrame h {};
        if (!is_remote(slot) || !sknt_ih_get(&g_np.history, slot, e, &h))
            continue;
        u32 edge = 0;
        SkntInputFrame a {};
        // The search ends at the first tick whose input has not arrived, so an edge is never found
        // beyond a gap. With target 100 and runway 6, if 101 and 102 match and 103 differs, the
        // edge is 103 and a keeps that frame for the release test below.
        for (u32 x = e + 1; x <= e + runway && wire_frame(slot, x, &a); x++)
            if (!same_input(a, h)) {
                edge = x;
                break;
            }
        if (!edge)
            continue;
        // The matching ticks before the edge are promoted too, so the stretch up to it holds real
        // inputs before the episode is extended.
        for (u32 x = e + 1; x <= edge; x++) {
            SkntInputFrame got {};
            if (!wire_frame(slot, x, &got))
                break;
            promote(slot, got);
        }
        if (release_only(h, a))
            np_scrub_ahead_predicted(slot, edge, &a);
        coalesce_line(e, edge, slot, h.buttons);
        // A rewind is tried only if the extension is refused. The first slot that succeeds ends
        // the search; when both are refused, the hold is notified and the next slot gets its turn.
        if (psx_netplay_rb_tip_extend(edge, slot) || psx_netplay_rb_begin_rewind(edge, slot))
            return true;
        psx_netplay_rb_tip_hold_block_quiet(1);
    }
    return false;
}

void summarise(u32 now, const PassCounts& c)
{
    if (!c.silent.n && !c.no_replay.n && !c.soft.n && !c.contract.n && !c.request.n)
        return;
    // Several passes can run at one sim tick; a repeat there is counted, not printed, unless it
    // opened a rewind or promoted silently.
    if (now == s_last_summary_sim && !c.opened && !c.silent.n) {
        s_suppressed_summaries++;
        return;
    }
    s_last_summary_sim = now;
    if (s_suppressed_summaries)
        std::fprintf(stderr, "corvane: rb wire diag (+%u similar pumps suppressed)\n", s_suppressed_summaries);
    s_suppressed_summaries = 0;
    if (c.silent.n)
        std::fprintf(stderr,
            "corvane: rb wire hc-silent-promote sim=%u n=%u first_t=%u slot=%d pub=%04x wire=%04x (digests "
            "matched through t — hist only, no resim)\n",
            now, c.silent.n, c.silent.first_t, c.silent.slot, c.silent.pub, c.silent.wire);
    if (c.no_replay.n)
        std::fprintf(stderr,
            "corvane: rb wire promote-no-resim sim=%u n=%u reason=%s first_t=%u slot=%d pub=%04x wire=%04x "
            "(hist ok; sim NOT rolled back — remote feels rejected)\n",
            now, c.no_replay.n, c.no_replay.reason ? c.no_replay.reason : "?", c.no_replay.first_t, c.no_replay.slot,
            c.no_replay.pub, c.no_replay.wire);
    if (c.soft.n)
        std::fprintf(stderr,
            "corvane: rb wire soft-promote release-only sim=%u n=%u first_t=%u slot=%d pub=%04x wire=%04x%s%s\n", now,
            c.soft.n, c.soft.first_t, c.soft.slot, c.soft.pub, c.soft.wire, c.soft.reason ? " reason=" : "",
            c.soft.reason ? c.soft.reason : "");
    if (c.request.n)
        std::fprintf(stderr,
            "corvane: rb wire rewind-request sim=%u t=%u slot=%d pub=%04x wire=%04x → episode_open=%u "
            "begin_refused=%u contract_promote=%u\n",
            now, c.request.first_t, c.request.slot, c.request.pub, c.request.wire, c.opened, c.refused, c.contract.n);
}

} // namespace

int np_hash_confirm_promote_gate(void* user, const SkntContractFrame* predicted)
{
    const auto* hc = static_cast<const SkntHashConfirm*>(user);
    return hc && predicted && sknt_hc_confirm_through(hc, predicted->tick) ? 1 : 0;
}

void np_reconcile_reset(void)
{
    forget_deferred();
    // k_none keeps the first summary after a reset from being taken for a repeat of an earlier
    // one.
    s_last_summary_sim = k_none;
    s_suppressed_summaries = 0;
    s_coalesce_tip = s_coalesce_edge = k_none;
    s_coalesce_repeats = 0;
}

void np_scrub_ahead_predicted(int slot, u32 c, const SkntInputFrame* a)
{
    if (!a || !g_np.session)
        return;
    const u32 now = sknt_session_sim_tick(g_np.session);
    // Near the top of the u32 range the reach falls back to the current tick instead of wrapping.
    u32 end = now > k_none - k_scrub_ahead ? now : now + k_scrub_ahead;
    // A hold can reach further than the usual range. Target 100 and runway 6 give 106 at tick 103;
    // at tick 110 the end is 110, never behind the current tick.
    if (psx_netplay_rb_tip_holding()) {
        const u32 target = psx_netplay_rb_episode_target(), runway = psx_netplay_rb_tip_runway();
        const u32 held = target > k_none - runway ? k_none : target + runway;
        end = held > now ? held : now;
    }
    if (c >= end)
        return;
    u32 n = 0;
    // The counter is wider than a tick because end may be the largest u32, which a u32 counter
    // could never exceed.
    for (u64 t = u64(c) + 1; t <= end; t++) {
        SkntInputFrame h {};
        // Real frames are kept. A predicted one is replaced on any difference from the corrected
        // frame, not just in the released buttons.
        if (!sknt_ih_get(&g_np.history, slot, u32(t), &h) || !h.predicted || same_input(h, *a))
            continue;
        // The copy must carry its own tick, since the corrected frame still bears the tick it
        // arrived for.
        SkntInputFrame f = *a;
        f.tick = u32(t);
        f.predicted = 0;
        f.present = 1;
        if (sknt_ih_promote(&g_np.history, slot, &f))
            n++;
    }
    if (n)
        std::fprintf(stderr, "corvane: rb scrub-ahead release slot=%d from=%u end=%u sim=%u n=%u btn=%04x\n", slot, c,
            end, now, n, a->buttons);
}

void np_rollback_reconcile_wire(void)
{
    if (!running_rollback_match())
        return;
    const u32 now = sknt_session_sim_tick(g_np.session);
    // Every query is asked once a pass: the sweep is taken, the movie deferral updates itself.
    const bool sweep = psx_netplay_rb_take_promote_sweep() != 0;
    const bool cooldown = psx_netplay_rb_rewind_suppressed() != 0;
    const bool fmv_defer = psx_netplay_rb_fmv_defer_rewind() != 0;
    const bool lockstep = psx_netplay_rb_lockstep_no_invent() != 0;
    // If several restrictions hold, the first one names the reason in the log; the effect on a
    // tick is the same.
    const Restrictions r { sweep ? "sweep" : cooldown ? "cooldown" : lockstep ? "fmv-lockstep" : nullptr, fmv_defer };

    // Runs ahead of the scan, and a movie's deferral holds it back as well, though that alone does
    // not make the scan promote-only.
    if (!r.promote_only && !r.fmv_defer && !g_np.wire_rewind_busy)
        run_deferred_rewind();

    PassCounts c {};
    for (int slot = 0; slot < g_np.seats; slot++) {
        if (!is_remote(slot))
            continue;
        // Clamped at 0 for early ticks: at tick 30 the range is 0 to 30. The u64 counter keeps the
        // closing comparison valid at the largest tick.
        for (u64 t = now > k_lookback ? now - k_lookback : 0; t <= now; t++) {
            SkntInputFrame p {}, a {};
            // The wire is asked last, so ticks already settled in the history cost no lookup.
            if (!sknt_ih_get(&g_np.history, slot, u32(t), &p) || !p.predicted || !wire_frame(slot, u32(t), &a))
                continue;
            reconcile_tick(now, u32(t), slot, p, a, r, &c);
        }
    }
    // An extended or newly begun episode ends the pass here, and its tallies go unprinted.
    if (coalesce_ahead())
        return;
    summarise(now, c);
}
