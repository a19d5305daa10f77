// Ending an episode early: the abort itself (announced to the peers unless it is theirs, every
// per-episode record cleared), and the abort with realignment that classifies its reason,
// keeps the fork cap and the failure streaks, turns repeated failures at one tick into a long
// keep-live cooldown instead of an endless loop, and otherwise realigns both machines onto a
// settled tick with a cooldown that follows the class.
#include "netplay/session/np_rb_abort.h"

#include "netplay/lib/sknt_session_queues.h"
#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_rb_chain.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_fmv.h"
#include "netplay/session/np_rb_tip_hold.h"
#include "netplay/session/np_rb_verify.h"
#include "netplay/session/np_sched.h"
#include "runtime/core/irq/psx_scheduler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Sent to the peers with the abort and put back to 0 by abort_episode, so a value holds for one
// abort only and must be set right before it.
u32 g_abort_wire_realign_tick;
// While set, abort_episode sends nothing, so an abort that came from a peer is not echoed back.
// abort_episode leaves it set; clearing it is up to whoever set it, or to np_rb_abort_reset.
u8 g_abort_from_peer;
u32 g_fork_streak, g_fork_streak_tick;
u32 g_resim_diverge_tick, g_resim_diverge_streak;

namespace {

constexpr u32 k_storm_cooldown = 600;
constexpr u32 k_storm_forks = 4;

bool has(const char* text, const char* word) { return std::strstr(text, word) != nullptr; }

// The number written after key in text (0 when absent).
u32 number_after(const char* text, const char* key)
{
    const char* p = std::strstr(text, key);
    return p ? u32(std::strtoul(p + std::strlen(key), nullptr, 10)) : 0;
}

// Cooldown length by abort class. Class 0 never gets here, because the realigning abort clears the
// cooldown for it instead.
u32 class_ticks(u32 cls) { return cls == 1 ? 24 : cls == 2 ? 48 : 90; }

// Lifts the cap only when it stands exactly at load; a cap set lower by an earlier failure stays
// in force.
void clear_cap_at(u32 load)
{
    if (g_bl_fork_cap && g_bl_fork_cap == load)
        g_bl_fork_cap = 0;
}

void lower_cap_to(u32 load, const char* why)
{
    // The cap only moves down, and 0 means none. With the cap at 100, a failure at 120 changes
    // nothing and one at 90 lowers it to 90. A load of 0 (no episode) is ignored.
    if (!load || (g_bl_fork_cap && g_bl_fork_cap <= load))
        return;
    g_bl_fork_cap = load;
    std::fprintf(stderr, "corvane: rb fork cap — next load must be < %u (%s)\n", load, why);
}

int local_slot(void) { return g_rb_bound && g_rb_bind.local_slot ? *g_rb_bind.local_slot : 0; }
int seat_count(void) { return g_rb_bound && g_rb_bind.seat_count ? *g_rb_bind.seat_count : 0; }

// Divergences found while replaying: 1 when the answer is complete (heal, storm).
bool resim_diverged(const char* reason, u32 load, u32 live)
{
    const u32 sim = number_after(reason, "sim=");
    // Only a new, nonzero tick restarts the count at 1. A reason that carries no sim= number
    // lengthens the current streak.
    if (sim && sim != g_resim_diverge_tick) {
        g_resim_diverge_tick = sim;
        g_resim_diverge_streak = 1;
    } else {
        g_resim_diverge_streak++;
    }
    // These flags must be tested before the abort, which clears g_post_fmv_heal_kf. This path
    // means to load the same tick again, so a cap standing at that tick is lifted, and the realign
    // is scheduled only if the ring still holds the snapshot.
    if (g_post_fmv_heal_kf || g_fmv_platform_nondet) {
        std::fprintf(stderr,
                     "corvane: rb §114 resim diverge during heal sim=%u load=%u — keep matched pin (no load-1 "
                     "realign)\n",
                     sim, load);
        clear_cap_at(load);
        abort_episode(reason);
        rb_post_fmv_platform_nondet_enter(load, sim, live, reason);
        if (rbe_snap_ring_has(g_snaps, load))
            schedule_live_realign(load, "§114 platform nondet keep pin");
        return true;
    }
    lower_cap_to(load, "resim diverge there");
    // One escalation is tried, on the first divergence at a tick that is not the heal's recorded
    // fork tick and while no heal loop has been counted. It undoes the cap just set at load.
    if (g_resim_diverge_streak == 1 && rb_post_fmv_heal_eligible() && g_post_fmv_heal_fork_tick != sim &&
        !g_post_fmv_heal_loop_count) {
        std::fprintf(stderr,
                     "corvane: rb post-FMV heal escalate (resim diverge sim=%u load=%u — next begin apply-only KF)\n",
                     sim, load);
        clear_cap_at(load);
        psx_netplay_rb_request_post_fmv_heal_kf();
        abort_episode_class(1, 0, reason);
        // The cooldown is cleared before the new rewind is begun. Only slot 0 begins it, so the
        // peers do not each start an episode of their own.
        clear_rewind_cooldown("post-FMV heal escalate");
        if (local_slot() == 0)
            psx_netplay_rb_begin_rewind(sim, seat_count() > 1 ? 1 : 0);
        return true;
    }
    // Two divergences in a row at one tick are enough. The matched baseline is kept rather than
    // blamed, so the cap at load is lifted, and the long cooldown counted from the live tick
    // breaks the loop.
    if (g_resim_diverge_streak >= 2) {
        std::fprintf(stderr,
                     "corvane: rb DESYNC — resim diverge storm sim=%u (%u× same tick; matched baseline "
                     "nondeterminism) — §114 keep-live KF stream, cooldown %u ticks\n",
                     sim, g_resim_diverge_streak, k_storm_cooldown);
        abort_episode_class(2, 0, reason);
        clear_cap_at(load);
        rb_post_fmv_platform_nondet_enter(load, sim, live, "resim diverge storm");
        if (rbe_snap_ring_has(g_snaps, load))
            schedule_live_realign(load, "§114 resim storm keep pin");
        arm_rewind_cooldown_ticks(live, k_storm_cooldown, "DESYNC resim diverge storm");
        return true;
    }
    // The caller goes on with an ordinary realign, now under the lowered cap.
    return false;
}

// The fork key of a baseline mismatch repeats: 1 when the fourth in a row ended in keep-live.
bool fork_storm(const char* reason, int have_tip, u32 tip, u32 live)
{
    // The caller has already lowered the cap to the failing load, so the key is normally the cap.
    // With the cap at 96, four mismatches in a row at loads of 96 or above share one key and make
    // a storm; a mismatch at 90 moves the key and restarts the count at 1.
    const u32 key = g_bl_fork_cap ? g_bl_fork_cap : (have_tip ? tip : 0);
    if (g_fork_streak && key == g_fork_streak_tick) {
        g_fork_streak++;
    } else {
        g_fork_streak_tick = key;
        g_fork_streak = 1;
    }
    if (g_fork_streak < k_storm_forks)
        return false;
    std::fprintf(stderr,
                 "corvane: rb DESYNC — unrecoverable fork at tick=%u (%u consecutive baseline mismatches: %s) — "
                 "keep-live, cooldown %u ticks\n",
                 have_tip ? tip : g_bl_fork_cap, g_fork_streak, reason, k_storm_cooldown);
    // No realign is scheduled here. The streak is not reset either, so a further mismatch with the
    // same key is a storm at once.
    abort_episode_class(2, 0, reason);
    arm_rewind_cooldown_ticks(live, k_storm_cooldown, "DESYNC fork storm");
    return true;
}

} // namespace

void abort_episode(const char* reason)
{
    std::fprintf(stderr, "corvane: rb episode ABORT — %s\n", reason ? reason : "?");
    // Read up front because the driver session is reset at the end. Without an active episode
    // nothing is sent, but the records below are still cleared.
    const int active = sknt_rb_is_active(g_rb);
    SkntSession* s = rb_session();
    if (active && s && !g_abort_from_peer)
        for (int i = 0; i < 3; i++)
            sknt_session_send_rb_sync(s, sknt_rb_get_epoch_id(g_rb), g_abort_wire_class, g_abort_wire_realign_tick, 0,
                                      0, 2, 0);
    // Back to the defaults, so a plain abort_episode call announces class 1 with no realign tick.
    g_abort_wire_class = 1;
    g_abort_wire_realign_tick = 0;
    psx_netplay_timesync_on_episode_boundary();

    // A load that belongs to a pending live realign outlives the episode; any other pending load
    // is dropped with it.
    if (!g_live_realign_pending)
        g_pending_load_valid = 0;
    g_pending_resume_valid = g_empty_span_verify_pending = g_episode_snap_applied = g_needs_advance = 0;
    g_episode_baseline_matched = 0;
    g_post_fmv_heal_kf = 0;
    g_tip_hold_rereplay_pending = g_tip_hold_block_quiet = g_tip_extend_rereplay = 0;
    g_tip_hold_rereplay_from = g_tip_extend_prime_tick = 0;
    g_tip_hold_quiet_t0_ms = 0;
    g_replay_progress_ms = 0;
    psx_scheduler_top_level_resume_clear();
    clear_episode_wire_state();
    g_ownership_skip_snap = 0;
    // A chain this episode belonged to is over: the next chain starts with its whole budget.
    ownership_chain_forget();
    g_peer_ahead_light_episode = 0;
    tip_hold_clear_record();

    if (active) {
        sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_ABORTED);
        sknt_rb_session_reset(g_rb);
    }
}

// The path and class are chosen by words found in the reason text, so rewording a caller's message
// can change the recovery. Everything read from the episode, such as its load tick, is fetched
// before the abort resets it.
void abort_episode_realign(const char* why)
{
    const char* reason = why ? why : "";
    const u32 live = rb_sim_tick();
    const int active = sknt_rb_is_active(g_rb);
    const u32 load = active ? sknt_rb_get_load_tick(g_rb) : 0;
    const bool post = has(reason, "post "), baseline = has(reason, "baseline"), resim = has(reason, "resim core"),
               fmv = has(reason, "FMV media");

    // The cap is lowered before the realign tip is picked, so that the tick that just failed is
    // not chosen again. An FMV reason may come without an active episode, and the load tick is
    // then read from its text.
    if (baseline)
        lower_cap_to(load, "baseline mismatch there");
    else if (fmv)
        lower_cap_to(load ? load : number_after(reason, "load="), "FMV media load");

    if (resim) {
        if (resim_diverged(reason, load, live))
            return;
    } else if (!baseline) {
        // A baseline mismatch leaves the divergence streak as it is; any other reason outside
        // resimulation ends it.
        g_resim_diverge_tick = g_resim_diverge_streak = 0;
    }

    u32 tip = 0;
    const int have_tip = pick_realign_tip(&tip);

    if (post && active)
        log_post_diverge_diag(reason);

    if (baseline) {
        if (fork_storm(reason, have_tip, tip, live))
            return;
    } else if (!g_bl_fork_cap) {
        // Other failures end the fork streak only when no cap is in force.
        g_fork_streak = g_fork_streak_tick = 0;
    }

    // Class 0 is a "post " failure with a tip, 1 a first mismatch or any other reason, 2 a
    // repeated mismatch, 3 no tip at all. Two baseline mismatches in a row, starting from a clear
    // streak, give class 1 with 24 ticks, then class 2 with 48. Class 3 also lengthens the streak,
    // so a mismatch after it is class 2.
    u32 cls;
    if (have_tip && post) {
        cls = 0;
        g_bl_mismatch_streak = 0;
    } else if (have_tip && (baseline || resim || fmv || has(reason, "desync"))) {
        g_bl_mismatch_streak++;
        cls = g_bl_mismatch_streak > 1 ? 2 : 1;
    } else if (have_tip) {
        g_bl_mismatch_streak = 0;
        cls = 1;
    } else {
        g_bl_mismatch_streak++;
        cls = 3;
    }

    abort_episode_class(cls, have_tip ? tip : 0, why);

    int realigned = 0;
    if (have_tip)
        realigned = schedule_live_realign(tip, reason);
    else if (baseline)
        std::fprintf(stderr, "corvane: rb realign SKIPPED — no snap below fork cap %u (%s); keep-live\n", g_bl_fork_cap,
                     reason);

    char text[224];
    std::snprintf(text, sizeof text, "%s (live=%u streak=%u class=%u)", why ? why : "realign", live,
                  g_bl_mismatch_streak, cls);
    if (cls == 0)
        clear_rewind_cooldown(text);
    else
        arm_rewind_cooldown_ticks(live, class_ticks(cls), text);

    if (realigned && baseline)
        np_sched_arm_absurd_invent_catchup();
}

void abort_episode_class(u32 cls, u32 realign_tick, const char* reason)
{
    // Both values must be in place before the call, since abort_episode sends them and then resets
    // them.
    g_abort_wire_class = cls;
    g_abort_wire_realign_tick = realign_tick;
    abort_episode(reason);
}

void abort_streaks_clear_on_commit(void)
{
    g_bl_mismatch_streak = 0;
    g_fork_streak = g_fork_streak_tick = 0;
    g_resim_diverge_tick = g_resim_diverge_streak = 0;
    // With the cap gone, ticks that failed earlier may be loaded again.
    g_bl_fork_cap = 0;
    g_peer_nack_floor = 0;
}

// Resets only the state defined in this file; the fork cap and the baseline mismatch streak are
// left alone.
void np_rb_abort_reset(void)
{
    g_abort_wire_realign_tick = 0;
    g_abort_from_peer = 0;
    g_fork_streak = g_fork_streak_tick = 0;
    g_resim_diverge_tick = g_resim_diverge_streak = 0;
}
