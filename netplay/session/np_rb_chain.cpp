// The ownership chain: the step after every replayed frame that stretches the running target
// toward the confirmed frontier, the decision after a verified tip (tip hold, live play, or the
// next span of a chain), the next span itself and the exit to live play with its suppression
// window; also the confirmed frames a replay still has to run, for the host's presentation.
#include "netplay/session/np_rb_chain.h"

#include "netplay/lib/sknt_session_queues.h"
#include "netplay/session/netplay_play.h"
#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_rb_abort.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_fmv.h"
#include "netplay/session/np_rb_tip_hold.h"
#include "netplay/session/np_rb_verify.h"
#include "netplay/session/np_sched.h"
#include "runtime/core/util/psx_host.h"
#include "runtime/core/util/psx_switches.h"

#include <cstdio>
#include <string>

// Raises the target of a running replay in place, and when a verified tip still lies well behind
// the confirmed frontier, resets the episode object and begins another episode from that tip. Slot
// 0 starts that next span, while other slots apply a stashed begin. The hop count and origin tip
// survive these resets and bound the chain until it is forgotten. Leaving for live play can arm a
// suppression window, which later verified tips consult before chaining again.
u8 g_ownership_chain;
// An origin tip of 0 means no chain is running; the first span sets it and later hops leave it
// alone, so the chain's length is measured from there.
u32 g_ownership_chain_frontier, g_ownership_chain_hops, g_ownership_chain_origin_tip;
// Two independent windows, one in ticks and one in host milliseconds; 0 means that window is
// closed.
u32 g_chain_suppress_until_tip;
u64 g_chain_suppress_until_ms;

namespace {

constexpr u32 k_seal_reach = 23; // the step keeps the target inside the episode's first 24 rows

// A decimal prefix (no digits: 0) inside lo..hi, else the default; unset or empty: the default.
u32 setting(const std::string& text, u32 lo, u32 hi, u32 fallback)
{
    if (text.empty())
        return fallback;
    // Stopping once the value exceeds hi keeps a long digit string from overflowing. With 1..64,
    // "12x" gives 12 and "70" gives the default; text without digits gives 0, which is accepted
    // only where lo is 0.
    u64 v = 0;
    for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9' && v <= hi; i++)
        v = v * 10 + u64(text[i] - '0');
    return v >= lo && v <= hi ? u32(v) : fallback;
}

int bound_seats(void)
{
    // An unbound session or a count below 1 counts as two seats, so the single-seat path needs an
    // explicit count of 1.
    const int n = g_rb_bound && g_rb_bind.seat_count ? *g_rb_bind.seat_count : 2;
    return n < 1 ? 2 : n;
}

int local_slot(void) { return g_rb_bound && g_rb_bind.local_slot ? *g_rb_bind.local_slot : 0; }

// The seat whose late inputs a stretch or a chained span folds in: the other seat of a match
// with several, else the local one.
int corrected_seat(void)
{
    const int local = local_slot();
    if (bound_seats() <= 1)
        return local;
    return local == 0 ? 1 : 0;
}

// Opens both windows from this tip; a setting of 0 closes its window even if an earlier exit had
// opened it. With 48 ticks, tip 1000 holds chaining back for tips up to 1047, and 1048 is free
// again.
void arm_suppression(u32 tip)
{
    const u32 ticks = chain_suppress_ticks(), ms = chain_suppress_ms();
    g_chain_suppress_until_tip = ticks ? tip + ticks : 0;
    if (ms) {
        const u64 until = psx_host_mono_ms() + ms;
        // Zero is the closed marker, so a deadline that happens to be 0 is stored as 1.
        g_chain_suppress_until_ms = until ? until : 1;
    } else {
        g_chain_suppress_until_ms = 0;
    }
    std::fprintf(stderr, "corvane: rb ownership chain suppress until tip=%u +%ums (from tip=%u)\n",
                 g_chain_suppress_until_tip, ms, tip);
}

// Either window still open (a window reached or passed is cleared).
bool suppressed(u32 tip)
{
    // Both windows are checked even when the first one holds, so an expired one is cleared at once
    // and cannot reopen for a lower tip later.
    bool held = false;
    if (g_chain_suppress_until_tip) {
        if (tip < g_chain_suppress_until_tip)
            held = true;
        else
            g_chain_suppress_until_tip = 0;
    }
    if (g_chain_suppress_until_ms) {
        if (psx_host_mono_ms() < g_chain_suppress_until_ms)
            held = true;
        else
            g_chain_suppress_until_ms = 0;
    }
    return held;
}

// A heal key frame episode ends: the platform is accepted past its kept tick, or marked
// non-deterministic at the tip.
void end_heal_kf(u32 tip, const char* accept_reason, const char* nondet_reason)
{
    if (!g_post_fmv_heal_kf)
        return;
    // The all-ones value means no begin mismatch is recorded; the fork tick saved when the heal
    // began stands in for it.
    const u32 m = g_last_begin_mismatch == u32(-1) ? g_post_fmv_heal_fork_tick : g_last_begin_mismatch;
    // Cleared before the platform calls, so a second call for the same heal returns at the top.
    g_post_fmv_heal_kf = 0;
    g_fmv_core_match_streak = 0;
    // Acceptance needs a tip strictly past a nonzero keep tick: with keep 500, tip 501 is
    // accepted, while tip 500 marks the platform non-deterministic.
    if (g_fmv_platform_nondet && g_post_fmv_platform_keep_tick && g_post_fmv_platform_keep_tick < tip)
        rb_post_fmv_platform_accept(tip, m, accept_reason);
    else
        rb_post_fmv_platform_nondet_enter(tip, m, tip, nondet_reason);
}

u32 current_epoch(void) { return g_rb ? sknt_rb_get_epoch_id(g_rb) : 0; }

void set_agreed(u32 tip, u32 lo)
{
    g_agreed_valid = 1;
    g_agreed_through = tip;
    // The low end is clamped so the agreed span never starts above its tip; passing the tip itself
    // gives a span of one tick.
    g_agreed_span_lo = lo < tip ? lo : tip;
    if (g_rb_bound && g_rb_bind.hash_confirm)
        sknt_hc_prime_after(g_rb_bind.hash_confirm, tip);
    advertise_agreed_resolved(tip);
}

} // namespace

u32 chain_min_ahead(void)
{
    const int delay = g_rb_bound && g_rb_bind.input_delay ? *g_rb_bind.input_delay : 6;
    // Signed arithmetic keeps a delay of 0 from wrapping to a huge value. Delay 6 gives 6 and
    // delay 10 gives 9; the 1..64 range binds only the switch text, not this default.
    const u32 fallback = delay - 1 > 6 ? u32(delay - 1) : 6;
    return setting(psx_switch_text_now("PSX_RB_CHAIN_MIN_AHEAD"), 1, 64, fallback);
}

u32 chain_max_hops(void)
{
    // A value of 0 lifts the hop limit altogether, leaving the tick span as the only budget.
    return setting(psx_switch_text_now("PSX_RB_CHAIN_MAX_HOPS"), 0, 64, rb_fmv_media_active() ? 1 : 2);
}

u32 chain_max_ticks(void)
{
    return setting(psx_switch_text_now("PSX_RB_CHAIN_MAX_TICKS"), 1, 512, rb_fmv_media_active() ? 8 : 48);
}

u32 chain_suppress_ticks(void) { return setting(psx_switch_text_now("PSX_RB_CHAIN_SUPPRESS_TICKS"), 0, 256, 48); }

u32 chain_suppress_ms(void) { return setting(psx_switch_text_now("PSX_RB_CHAIN_SUPPRESS_MS"), 0, 5000, 800); }

// Makes the next chain start with a full budget and lifts the catch-up cap on target stretching.
// The suppression windows are left alone, so they outlast the chain that armed them.
void ownership_chain_forget(void)
{
    g_replay_catchup_cap = 0;
    g_ownership_chain_hops = g_ownership_chain_origin_tip = 0;
}

u32 psx_netplay_rb_confirmed_remaining(void)
{
    SkntSession* s = rb_session();
    if (!s || !sknt_rb_is_active(g_rb))
        return 0;
    const u32 t = sknt_session_sim_tick(s);
    if (t == 0xFFFFFFFFu)
        return 0;
    const u32 f = psx_netplay_rb_confirmed_frontier(t + 1), target = sknt_rb_get_target_tick(g_rb);
    // The result is limited by both the confirmed inputs and the target: at tick 100 with frontier
    // 108 and target 105, 5 frames remain. An all-ones frontier counts as nothing confirmed.
    const u32 ahead = f != 0xFFFFFFFFu && f > t ? f - t : 0, left = target > t ? target - t : 0;
    return ahead < left ? ahead : left;
}

void psx_netplay_rb_ownership_step(void)
{
    SkntSession* s = rb_session();
    if (!s || !sknt_rb_is_active(g_rb) || sknt_rb_get_phase(g_rb) != SKNT_RB_PHASE_REPLAY)
        return;
    const u32 sim = sknt_session_sim_tick(s), target = sknt_rb_get_target_tick(g_rb);
    const u32 frontier = psx_netplay_rb_confirmed_frontier(sim + 1);
    if (!(sim < frontier && target < frontier))
        return;
    // The new end is the smallest of frontier, seal reach and a nonzero catch-up cap. With seal
    // base 100, frontier 130 and target 110 it is 123, or 118 under a cap of 118; an end at or
    // below the target changes nothing.
    const u32 reach = sknt_rb_get_seal_base_tick(g_rb) + k_seal_reach;
    u32 end = frontier < reach ? frontier : reach;
    if (g_replay_catchup_cap && end >= g_replay_catchup_cap)
        end = g_replay_catchup_cap;
    if (end <= target)
        return;
    const int seat = corrected_seat();
    // Only the ticks being added are promoted, and this runs before the extension is tested, so it
    // has already happened when the extension turns out to be blocked.
    tip_promote_span(seat, target + 1, end);
    if (sknt_rb_can_extend_target(g_rb, end)) {
        std::fprintf(stderr, "corvane: rb ownership extend sim=%u target %u→%u frontier=%u\n", sim, target, end,
                     frontier);
        psx_netplay_rb_tip_extend(end, seat);
    } else {
        std::fprintf(stderr,
                     "corvane: rb ownership extend blocked sim=%u target=%u want=%u frontier=%u (chunk Verify will "
                     "chain)\n",
                     sim, target, end, frontier);
    }
}

void ownership_on_post_match(u32 tip)
{
    const u32 frontier = psx_netplay_rb_confirmed_frontier(tip + 1);
    if (g_peer_ahead_light_episode) {
        std::fprintf(stderr, "corvane: rb peer-ahead light tip=%u frontier=%u → Live (no ownership chain)\n", tip,
                     frontier);
        g_peer_ahead_light_episode = 0;
        ownership_exit_to_live(tip, frontier, "peer-ahead light", 1);
        return;
    }
    if (g_post_fmv_heal_kf) {
        std::fprintf(stderr, "corvane: rb post-FMV heal KF tip=%u frontier=%u → Live (no ownership chain)\n", tip,
                     frontier);
        ownership_exit_to_live(tip, frontier, "post-FMV heal KF", 1);
        return;
    }
    const u32 min_ahead = chain_min_ahead();
    // With a minimum of 6 and tip 100, frontier 100 holds the tip, 101 to 106 go live, and 107 or
    // more may chain.
    if (frontier <= tip + min_ahead) {
        if (frontier <= tip) {
            std::fprintf(stderr, "corvane: rb ownership final tip=%u frontier=%u min_ahead=%u → tip-hold\n", tip,
                         frontier, min_ahead);
            ownership_chain_forget();
            end_heal_kf(tip, "heal tip-hold past platform keep", "post-FMV heal KF tip-hold");
            drop_stashed_begin_of(current_epoch());
            enter_tip_hold(tip);
        } else {
            std::fprintf(stderr,
                         "corvane: rb ownership final tip=%u frontier=%u min_ahead=%u → Live (confirmed ahead)\n", tip,
                         frontier, min_ahead);
            ownership_exit_to_live(tip, frontier, "final confirmed ahead", 1);
        }
        return;
    }
    if (suppressed(tip)) {
        std::fprintf(stderr,
                     "corvane: rb ownership chain SUPPRESS tip=%u frontier=%u min_ahead=%u (until_tip=%u) → Live\n",
                     tip, frontier, min_ahead, g_chain_suppress_until_tip);
        // Passes 0 for arming: renewing the window on every suppressed tip would keep pushing it
        // forward and could hold chaining off indefinitely.
        ownership_exit_to_live(tip, frontier, "chain suppress", 0);
        return;
    }
    const u32 origin = g_ownership_chain_origin_tip;
    const u32 span = origin && origin <= tip ? tip - origin : 0;
    const u32 max_hops = chain_max_hops(), max_ticks = chain_max_ticks();
    // Both budgets must have room. With limits of 2 hops and 48 ticks, a chain from origin 200 may
    // continue at tip 240 after one hop, but not after two, nor at tip 248.
    if ((!max_hops || g_ownership_chain_hops < max_hops) && (!origin || span < max_ticks)) {
        ownership_chain_next_span(tip, frontier);
        return;
    }
    std::fprintf(stderr,
                 "corvane: rb ownership chain BUDGET tip=%u frontier=%u hops=%u span=%u (max_hops=%u max_ticks=%u) → "
                 "Live\n",
                 tip, frontier, g_ownership_chain_hops, span, max_hops, max_ticks);
    ownership_exit_to_live(tip, frontier, "chain budget", 1);
}

void ownership_chain_next_span(u32 tip, u32 frontier)
{
    SkntSession* s = rb_session();
    // Epoch and load tick are read before the episode object is reset below, because the agreed
    // span and the commit record need the finished episode's values.
    const u32 epoch = current_epoch(), load = g_rb ? sknt_rb_get_load_tick(g_rb) : tip;
    // The span is settled: the episode object's resolved tick moves to the tip before it resets.
    sknt_rb_on_post_match(g_rb);
    g_episode_count++;
    set_agreed(tip, load);
    g_last_commit_epoch = epoch;
    drop_stashed_begin_of(epoch);
    if (s && tip)
        for (int i = 0; i < 3; i++)
            sknt_session_send_rb_sync(s, epoch, 0, tip, 0, 0, 3, 0);

    // A pin already taken at this tip is reused, and the authoritative mark only moves up;
    // otherwise the baseline is pinned from the current CPU state.
    if (g_pin_valid && g_pin_tick == tip && g_pin_data && g_pin_size) {
        if (tip > g_auth_snap_through)
            g_auth_snap_through = tip;
        std::fprintf(stderr, "corvane: rb ownership chain keep verify pin tip=%u bytes=%zu\n", tip, g_pin_size);
    } else if (!pin_baseline_from_cpu(tip)) {
        std::fprintf(stderr, "corvane: rb ownership chain tip=%u — CPU pin FAILED (skip-snap disabled)\n", tip);
    }

    sknt_rb_session_reset(g_rb);
    tip_hold_clear_record();
    g_needs_advance = g_episode_snap_applied = g_empty_span_verify_pending = g_episode_baseline_matched = 0;
    clear_episode_wire_state();
    clear_post_handshake();
    abort_streaks_clear_on_commit();
    // Evaluated after the pin attempt, so the snapshot load is skipped only when a valid pin sits
    // exactly at the tip.
    g_ownership_skip_snap = g_pin_valid && g_pin_tick == tip ? 1 : 0;

    if (!g_ownership_chain_origin_tip)
        g_ownership_chain_origin_tip = tip;
    g_ownership_chain_hops++;

    const int slot = local_slot();
    // Slots other than 0 do not begin a span themselves; they apply a stashed begin and return
    // with their hop already counted.
    if (slot != 0) {
        std::fprintf(
            stderr, "corvane: rb ownership chain tip=%u frontier=%u — wait FOLLOW (slot %d; skip-snap pin=%d hop=%u)\n",
            tip, frontier, slot, int(g_ownership_skip_snap), g_ownership_chain_hops);
        apply_stashed_begin();
        return;
    }
    g_ownership_chain_frontier = frontier;
    // Must be set before the begin call, since the movie check waives its lockstep-window refusal
    // for a chained begin. It is dropped afterwards whether or not the begin succeeds, so ordinary
    // begins stay subject to that refusal.
    g_ownership_chain = 1;
    const u32 mismatch = tip + 1 < frontier ? tip + 1 : frontier;
    std::fprintf(stderr,
                 "corvane: rb ownership chain tip=%u frontier=%u mismatch=%u (Replay owns catch-up — no TipHold; "
                 "skip-snap pin=%d hop=%u)\n",
                 tip, frontier, mismatch, int(g_ownership_skip_snap), g_ownership_chain_hops);
    if (!psx_netplay_rb_begin_rewind(mismatch, corrected_seat())) {
        std::fprintf(stderr, "corvane: rb ownership chain FAILED tip=%u frontier=%u — tip-hold\n", tip, frontier);
        // The chain ends here without a new episode, so the skip request and the chain's budget
        // are withdrawn before the tip is held.
        g_ownership_skip_snap = 0;
        ownership_chain_forget();
        enter_tip_hold(tip);
    }
    g_ownership_chain = 0;
    g_ownership_chain_frontier = 0;
}

void ownership_exit_to_live(u32 tip, u32 frontier, const char* reason, int arm)
{
    std::fprintf(stderr, "corvane: rb ownership Live tip=%u frontier=%u (%s) — no TipHold\n", tip, frontier,
                 reason ? reason : "?");
    // The heal is closed before the tip hold is finalized, while the recorded mismatch of this
    // episode can still be read.
    end_heal_kf(tip, "heal Live past platform keep", "post-FMV heal KF Live");
    if (sknt_rb_is_active(g_rb))
        drop_stashed_begin_of(current_epoch());
    ownership_chain_forget();
    if (sknt_rb_is_tip_holding(g_rb)) {
        finalize_tip_hold();
    } else if (sknt_rb_is_active(g_rb)) {
        // An active episode that is not yet holding enters the hold and leaves it at once, so both
        // active cases finish through the same finalization. With no active episode, the count,
        // agreed tip and time sync are updated directly.
        enter_tip_hold(tip);
        finalize_tip_hold();
    } else {
        g_episode_count++;
        set_agreed(tip, tip);
        psx_netplay_timesync_on_episode_boundary();
    }
    if (arm)
        arm_suppression(tip);
}

// Unlike forgetting a chain, this also closes the suppression windows, so chaining is not held
// back by an earlier exit.
void np_rb_chain_reset(void)
{
    g_ownership_chain = 0;
    g_ownership_chain_frontier = g_ownership_chain_hops = g_ownership_chain_origin_tip = 0;
    g_chain_suppress_until_tip = 0;
    g_chain_suppress_until_ms = 0;
}
