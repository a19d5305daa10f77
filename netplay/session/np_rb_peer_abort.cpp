// The answers to a peer ending the episode: its abort (carried out once per epoch, never sent
// back, the cooldown following its class, the realignment it names honoured onto a tick this
// machine holds) and, on the leader, a follower's refusal. A follower that cannot load the
// chosen tick makes the leader demote its settled view and realign (or stay live when it never
// rewound); a follower already past the load makes the leader take its frontier, forbid loads
// at or below the refused one and reopen a short light episode from the follower's frontier.
#include "netplay/session/np_rb_abort.h"

#include "netplay/lib/sknt_session_queues.h"
#include "netplay/session/np_commit.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_verify.h"
#include "netplay/session/np_sched.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr u32 k_light_depth = 4;
constexpr u32 k_deep_keep_live = 8;

// Raises only, without a promote sweep; classes past 3 come off the wire and count as 3.
void raise_cooldown(u32 live, u32 cls, const char* reason)
{
    const u32 until = live + (cls == 1 ? 24u : cls == 2 ? 48u : 90u);
    if (until > g_rewind_cooldown_until)
        g_rewind_cooldown_until = until;
    std::fprintf(stderr, "corvane: rb rewind cooldown until sim=%u (%s)\n", g_rewind_cooldown_until, reason);
}

bool held(u32 tick) { return rbe_snap_ring_has(g_snaps, tick) != 0; }

// The newest held tick in lo..hi, 0 when none.
u32 newest_held(u32 lo, u32 hi)
{
    u32 t = 0;
    return g_snaps && lo <= hi && rbe_snap_ring_newest_within(g_snaps, lo, hi, &t) ? t : 0;
}

void drop_pin_from(u32 tick)
{
    if (g_pin_valid && g_pin_tick >= tick)
        rb_pin_free();
}

int local_slot(void) { return g_rb_bound && g_rb_bind.local_slot ? *g_rb_bind.local_slot : 0; }
int seat_count(void) { return g_rb_bound && g_rb_bind.seat_count ? *g_rb_bind.seat_count : 0; }

// The refuser cannot load L: demote to what it can, then realign or stay live.
void refused_below(u32 load, u32 frontier, u32 live, int applied)
{
    char reason[64];
    std::snprintf(reason, sizeof reason, "peer follow NACK load=%u", load);
    const u32 before = load ? load - 1 : 0;
    u32 d = frontier && frontier < before ? frontier : before;
    if (!held(d))
        if (const u32 t = d ? newest_held(0, d - 1) : 0)
            d = t;
    SkntHashConfirm* hc = g_rb_bound ? g_rb_bind.hash_confirm : nullptr;

    if (!applied && d && d < live && load < live && live - d > k_deep_keep_live) {
        if (g_agreed_valid && g_agreed_through >= load) {
            const u32 t = newest_held(0, before);
            g_agreed_through = t ? t : before;
            if (g_agreed_span_lo > g_agreed_through)
                g_agreed_span_lo = g_agreed_through;
        }
        if (frontier) {
            if (!g_peer_resolved_through || g_peer_resolved_through > frontier)
                g_peer_resolved_through = frontier;
            for (u32& f : g_peer_frontier)
                if (f > frontier)
                    f = frontier;
            g_peer_resolved_wait_t0_ms = 0;
            g_peer_resolved_gate_expired = 0;
            g_past_frontier_sticky = 1;
            sknt_rb_demote_resolved_through(g_rb, frontier);
        }
        drop_pin_from(load);
        g_episode_baseline_matched = 0;
        abort_episode_class(1, 0, reason);
        std::fprintf(stderr,
                     "corvane: rb NACK keep-live deep frontier=%u soft_agreed=%u live=%u load=%u (no demote Live; "
                     "sticky peer gate)\n",
                     frontier, g_agreed_valid ? g_agreed_through : 0, live, load);
        clear_rewind_cooldown(reason);
        return;
    }

    if (g_agreed_valid && g_agreed_through >= load) {
        g_agreed_through = d;
        if (g_agreed_span_lo > d)
            g_agreed_span_lo = d;
    }
    sknt_rb_demote_resolved_through(g_rb, d);
    if (hc)
        sknt_hc_prime_after(hc, d);
    drop_pin_from(load);
    g_episode_baseline_matched = 0;

    if (d && held(d)) {
        u32 to = d;
        if (applied || load < live) {
            if (const u32 hole_end = remote_wire_hole_end_after(d, live)) {
                const u32 newest = rbe_snap_ring_newest_tick(g_snaps);
                to = newest;
                for (u32 t = hole_end; t <= newest; t++)
                    if (held(t)) {
                        to = t;
                        break;
                    }
                if (to)
                    std::fprintf(stderr, "corvane: rb NACK hole-guard realign_to=%u (demote=%u hole_end=%u)\n", to, d,
                                 hole_end);
            }
        }
        if (to && (applied || load < live)) {
            abort_episode_class(0, to, reason);
            std::fprintf(stderr, "corvane: rb NACK realign (%s) demote=%u realign=%u live_was=%u load=%u\n",
                         applied ? "snap was applied" : "live past refused load", d, to, live, load);
            schedule_live_realign(to, reason);
            clear_rewind_cooldown(reason);
            return;
        }
        if (to) {
            abort_episode_class(0, d, reason);
            std::fprintf(stderr,
                         "corvane: rb NACK keep-live demote=%u realign_wire=%u live=%u (snap never applied — no local "
                         "rewind)\n",
                         d, d, live);
            clear_rewind_cooldown(reason);
            return;
        }
    }
    abort_episode_class(1, 0, reason);
    std::fprintf(stderr,
                 "corvane: rb NACK keep-live demote=%u realign_wire=%u live=%u (snap never applied — no local rewind)\n",
                 d, 0u, live);
    arm_rewind_cooldown_ticks(live, 24, reason);
}

// The refuser is already at or past L: take its frontier and reopen a light episode from it.
void refused_ahead(u32 sender_slot, u32 load, u32 frontier, u32 live, int applied)
{
    const int local = local_slot();
    const int slot = seat_count() < 2 ? local : (local == 0 ? 1 : 0);
    if (load > g_peer_nack_floor) {
        g_peer_nack_floor = load;
        std::fprintf(stderr, "corvane: rb peer NACK floor=%u (peer frontier=%u ahead — zombie/evicted)\n", load,
                     frontier);
    }
    apply_peer_resolved(sender_slot, frontier);
    // The watermark names a tick this machine can load: a frontier it does not hold would come
    // back in its own refusals as a frontier at the leader's load ("snap missing" with the
    // frontier equal to the load), which that leader takes for a peer ahead, raising its floor
    // to the load while neither machine can load anything the other accepts.
    if (held(frontier)) {
        if (!g_agreed_valid || g_agreed_through < frontier) {
            if (!g_agreed_valid)
                g_agreed_span_lo = frontier;
            g_agreed_through = frontier;
            g_agreed_valid = 1;
        }
        advertise_agreed_resolved(frontier);
    } else {
        std::fprintf(stderr, "corvane: rb NACK peer-ahead frontier=%u not held — agreed stays %u\n", frontier,
                     g_agreed_valid ? g_agreed_through : 0);
    }

    char reason[80];
    std::snprintf(reason, sizeof reason, "peer follow NACK load=%u (peer tip=%u ahead)", load, frontier);
    abort_episode_class(1, 0, reason);
    if (applied) {
        if (const u32 to = newest_held(1, frontier)) {
            std::fprintf(stderr, "corvane: rb NACK peer-ahead realign load=%u → %u (frontier=%u)\n", load, to,
                         frontier);
            schedule_live_realign(to, reason);
        }
    } else {
        std::fprintf(stderr, "corvane: rb NACK keep-live peer-ahead load=%u frontier=%u live=%u (no rewind)\n", load,
                     frontier, live);
    }

    clear_rewind_cooldown(reason);
    psx_netplay_hc_fork_recovery_clear();
    g_peer_ahead_force_load = frontier;
    const u32 mismatch = live > frontier + 1 ? live : frontier + 1;
    std::fprintf(stderr, "corvane: rb peer-ahead light reopen mismatch=%u load=%u depth≤%u\n", mismatch, frontier,
                 k_light_depth);
    if (!psx_netplay_rb_begin_rewind(mismatch, slot)) {
        g_peer_ahead_force_load = 0;
        g_peer_ahead_light_episode = 0;
        std::fputs("corvane: rb peer-ahead light reopen deferred (begin refused)\n", stderr);
    }
}

// The cooldown a peer's class asks of an idle machine that did not realign: only the long ones.
void idle_cooldown(u32 cls, u32 live, const char* reason, int realigned)
{
    if (realigned) {
        if (cls == 0) {
            g_bl_mismatch_streak = 0;
            clear_rewind_cooldown(reason);
        } else {
            raise_cooldown(live, cls, reason);
        }
    } else if (cls >= 2) {
        raise_cooldown(live, cls, reason);
    }
}

} // namespace

void peer_abort_taken(u32 epoch, u32 cls, u32 realign_tick)
{
    if (epoch == g_peer_abort_last_epoch)
        return;
    g_peer_abort_last_epoch = epoch;
    const u32 live = rb_sim_tick();
    char reason[64];
    g_abort_from_peer = 1;
    if (sknt_rb_is_active(g_rb) && epoch == sknt_rb_get_epoch_id(g_rb)) {
        std::snprintf(reason, sizeof reason, "peer abort epoch=%u class=%u", epoch, cls);
        const int applied = g_episode_snap_applied;
        u32 tip = 0;
        const int have_tip = pick_realign_tip(&tip);
        abort_episode(reason);
        if (!honor_peer_abort_realign(realign_tick, applied, reason) && applied && have_tip)
            schedule_live_realign(tip, reason);
        if (cls) {
            if (cls == 2 && g_bl_mismatch_streak + 1 < 3)
                g_bl_mismatch_streak = 2;
            else
                g_bl_mismatch_streak++;
            raise_cooldown(live, cls, reason);
        } else {
            g_bl_mismatch_streak = 0;
            clear_rewind_cooldown(reason);
        }
    } else {
        std::snprintf(reason, sizeof reason, "peer abort (idle) epoch=%u class=%u", epoch, cls);
        const int realigned = realign_tick ? honor_peer_abort_realign(realign_tick, 0, reason) : 0;
        idle_cooldown(cls, live, reason, realigned);
    }
    g_abort_from_peer = 0;
}

int honor_peer_abort_realign(u32 r, int applied, const char* reason)
{
    if (!g_rb || !g_snaps || !r || g_bl_fork_cap == 1)
        return 0;
    const u32 from = g_bl_fork_cap && g_bl_fork_cap - 1 < r ? g_bl_fork_cap - 1 : r;
    const u32 s = newest_held(1, from);
    if (!s)
        return 0;
    const char* why = reason ? reason : "";
    if (g_agreed_valid && g_agreed_through > r) {
        std::fprintf(stderr,
                     "corvane: rb peer abort realign honor %u (snap=%u, agreed was %u — unilateral tip rolled back)\n",
                     r, s, g_agreed_through);
        g_agreed_through = r;
        g_agreed_span_lo = s < r ? s : r;
        sknt_rb_demote_resolved_through(g_rb, r);
        if (g_rb_bound && g_rb_bind.hash_confirm)
            sknt_hc_prime_after(g_rb_bind.hash_confirm, r);
        if (g_pin_valid && g_pin_tick > r)
            rb_pin_free();
        g_episode_baseline_matched = 0;
        schedule_live_realign(s, why);
    } else if (applied) {
        std::fprintf(stderr, "corvane: rb peer abort realign follow %u (snap=%u)\n", r, s);
        schedule_live_realign(s, why);
    } else {
        const u32 live = rb_sim_tick();
        if (!rb_session() || live <= s + 1)
            return 0;
        std::fprintf(stderr, "corvane: rb peer abort realign live-ahead %u (snap=%u live=%u)\n", r, s, live);
        schedule_live_realign(s, why);
        if (live > s + k_deep_keep_live) {
            np_sched_arm_absurd_invent_catchup();
            return 1;
        }
    }
    if (std::strstr(why, "baseline"))
        np_sched_arm_absurd_invent_catchup();
    return 1;
}

void peer_refusal_taken(u32 sender_slot, u32 load, u32 frontier)
{
    const u32 live = rb_sim_tick();
    const int applied = g_episode_snap_applied;
    if (frontier < load || !load)
        refused_below(load, frontier, live, applied);
    else
        refused_ahead(sender_slot, load, frontier, live, applied);
}

u32 remote_wire_hole_end_after(u32 d, u32 live)
{
    SkntSession* s = rb_session();
    if (!s || d >= live || (g_rb_bind.seat_count && *g_rb_bind.seat_count <= 1))
        return 0;
    const int remote = !g_rb_bind.local_slot || *g_rb_bind.local_slot == 0 ? 1 : 0;
    u32 run_first = 0, hole_first = 0, hole_last = 0;
    bool in_run = false;
    for (u32 t = d + 1; t <= live && t != 0; t++) {
        SkntInput in{};
        const bool present = sknt_session_peek_remote_input(s, remote, np_sched_wire_for_sim(t), &in) && in.valid;
        if (!present) {
            if (!in_run)
                run_first = t;
            in_run = true;
        } else if (in_run) {
            in_run = false;
            hole_first = run_first;
            hole_last = t - 1;
        }
    }
    if (hole_last)
        std::fprintf(stderr, "corvane: rb wire hole %u..%u after demote=%u — realign there would stall\n", hole_first,
                     hole_last, d);
    return hole_last;
}
