// When the pump lets a tip hold go. Held too briefly, every late input starts a new episode;
// held too long, commits lag. The poll weighs whether a seat still holds a digital button at
// the tip, whether the peer's inputs already reached past it and how long the hold lasted,
// with fixed caps; a release flushes a deferred re-replay, else commits.
#include "netplay/session/np_rb_tip_hold.h"

#include "netplay/session/netplay.h"
#include "netplay/session/np_rb_episode.h"
#include "runtime/core/util/psx_host.h"

#include <cstdio>

namespace {

// The tip ticks last logged per deferral kind.
u32 s_race_logged = 0xFFFFFFFFu, s_peer_logged = 0xFFFFFFFFu, s_safety_logged = 0xFFFFFFFFu;

// Below k_late_ms only the thrash, hold-end and quiet rules can release; from there late_step
// decides first. The last three cap its deferrals, shortest when the peer is well ahead.
constexpr u64 k_thrash_ms = 100, k_late_ms = 250, k_peer_ms = 400, k_remote_held_ms = 500, k_absolute_ms = 2000;
constexpr u32 k_far_ticks = 24, k_peer_ahead_ticks = 8;

// One poll's view, read once so that the rules of that poll judge the same values.
struct Facts {
    u32 through, sim, remote_tip;
    int held_local, held_remote, held, pending;
};

Facts read_facts(SkntSession* s)
{
    Facts f{};
    f.through = sknt_rb_get_target_tick(g_rb);
    f.sim = sknt_session_sim_tick(s);
    // A pad word has a 0 bit for a pressed button, so 0xFFFF means nothing is held and 0xBFFF
    // means one button is.
    u16 buttons = 0xFFFF;
    f.held_local = psx_netplay_live_pad_buttons(&buttons) && buttons != 0xFFFF;
    const int local = g_rb_bound && g_rb_bind.local_slot ? *g_rb_bind.local_slot : 0;
    const int seats = g_rb_bound && g_rb_bind.seat_count && *g_rb_bind.seat_count >= 1 ? *g_rb_bind.seat_count : 2;
    for (int seat = 0; seat < seats && !f.held_remote; seat++) {
        u16 b = 0xFFFF;
        // A seat whose word at the tip is unknown counts as not held.
        if (seat != local && tip_seat_buttons(s, seat, f.through, &b) && b != 0xFFFF)
            f.held_remote = 1;
    }
    f.held = f.held_local || f.held_remote;
    const int wire = tip_hold_wire_pending_release(f.through);
    // Reading has this one side effect: the block is lifted once nothing is held and no wire
    // change is waiting. It is done before pending is computed, so the same poll already benefits.
    if (g_tip_hold_block_quiet && !f.held && !wire)
        g_tip_hold_block_quiet = 0;
    f.pending = wire || g_tip_hold_block_quiet;
    SkntSessionStats st{};
    sknt_session_get_stats(s, &st);
    f.remote_tip = st.highest_remote_tip;
    return f;
}

void release(void)
{
    // When the flush starts a replay the episode goes on uncommitted, although the callers' log
    // lines say commit.
    if (!flush_tip_hold_deferred_rereplay())
        finalize_tip_hold();
}

// Remembers only the last tip logged, so a repeated poll at one tip prints a line once.
bool once(u32* latch, u32 tip)
{
    if (*latch == tip)
        return false;
    *latch = tip;
    return true;
}

// From 250 ms on: 1 when the hold was released, 0 when it goes on to the quiet rule.
int late_step(const Facts& f, u64 elapsed)
{
    const u32 T = f.through, Q = f.remote_tip;
    const bool rereplay = g_tip_hold_rereplay_pending != 0;
    // With T=100, a remote tip of 125 is far and 124 is near. The 64-bit sum cannot wrap.
    const bool far = u64(T) + k_far_ticks < Q;
    const bool near = T < Q && !far && elapsed < k_peer_ms;
    const bool race = far && rereplay && elapsed < k_peer_ms;
    const bool peer_ahead = Q > T && u64(Q) >= u64(T) + k_peer_ahead_ticks;
    // A remote tip at least 8 ticks ahead gives 400 ms, a button held only remotely 500 ms,
    // anything else 2000 ms.
    const u64 cap = peer_ahead ? k_peer_ms : f.held_remote && !f.held_local ? k_remote_held_ms : k_absolute_ms;
    // A held button no longer defers once the remote tip is far. f.pending is not consulted here
    // and only appears in the log.
    if (((f.held && !far) || near || race) && elapsed < cap) {
        if (race) {
            if (once(&s_race_logged, T))
                std::fprintf(stderr,
                             "corvane: rb tip-hold RACE deferred (rereplay pending) through=%u elapsed=%u ms "
                             "remote_tip=%u — wait coalesce (cap %u ms)\n",
                             T, u32(elapsed), Q, u32(k_peer_ms));
        } else if (near && once(&s_peer_logged, T)) {
            if (rereplay)
                std::fprintf(stderr,
                             "corvane: rb tip-hold DEFER-PEER wait through=%u elapsed=%u ms remote_tip=%u — flush "
                             "after %u ms coalesce\n",
                             T, u32(elapsed), Q, u32(k_peer_ms));
            else
                std::fprintf(stderr,
                             "corvane: rb tip-hold DEFER-PEER wait through=%u elapsed=%u ms remote_tip=%u — flush "
                             "after %u ms (bare peer-ahead; no ABSOLUTE 2000)\n",
                             T, u32(elapsed), Q, u32(k_peer_ms));
        } else if (f.held && !near && once(&s_safety_logged, T)) {
            // The !near test keeps a near tip whose own line was already printed from being logged
            // as this case.
            std::fprintf(stderr,
                         "corvane: rb tip-hold SAFETY deferred (digital held) through=%u elapsed=%u ms held_local=%d "
                         "held_remote=%d remote_tip=%u\n",
                         T, u32(elapsed), f.held_local, f.held_remote, Q);
        }
        // Whatever deferred here, a held button or a remote tip ahead, also fails the later rules
        // in the poll, which then clear the quiet timer.
        return 0;
    }
    const char* label;
    u32 number;
    // This chain only names the rule for the log; the release is already decided. For T=100,
    // Q=103, nothing held and 450 ms it prints DEFER-PEER with 400.
    if (Q > T && elapsed >= k_peer_ms && elapsed < k_absolute_ms) {
        label = "DEFER-PEER";
        number = u32(k_peer_ms);
    } else if (far && elapsed < cap) {
        label = "RACE";
        // Here the printed number is a tick count, not milliseconds.
        number = k_far_ticks;
    } else if (elapsed < cap || cap == k_absolute_ms) {
        const bool absolute = elapsed >= k_absolute_ms;
        label = absolute ? "ABSOLUTE" : "SAFETY";
        number = u32(absolute ? k_absolute_ms : k_late_ms);
    } else {
        label = peer_ahead ? "PEER-AHEAD" : "REMOTE-HELD";
        number = u32(cap);
    }
    std::fprintf(stderr,
                 "corvane: rb tip-hold %s CAP %u — commit through=%u held=%d pending=%d held_local=%d held_remote=%d "
                 "remote_tip=%u sim=%u\n",
                 label, number, T, f.held, f.pending, f.held_local, f.held_remote, Q, f.sim);
    release();
    return 1;
}

} // namespace

void poll_tip_hold_finalize(void)
{
    SkntSession* s = rb_session();
    // The abandon check comes first because it can end the episode, after which there is no hold
    // left to judge.
    if (!s || !sknt_rb_is_tip_holding(g_rb) || maybe_abandon_tip_extend())
        return;
    const Facts f = read_facts(s);
    const u64 now = psx_host_mono_ms();
    const bool timed = g_tip_hold_enter_ms != 0;
    const u64 elapsed = timed && now >= g_tip_hold_enter_ms ? now - g_tip_hold_enter_ms : 0;

    // A hold that already folded in two corrections may go after 100 ms, provided nothing is held
    // or pending and the peer is not ahead.
    if (timed && g_tip_hold_coalesce_n >= 2 && f.through >= f.remote_tip && elapsed >= k_thrash_ms && !f.held &&
        !f.pending) {
        std::fprintf(stderr, "corvane: rb tip-hold THRASH CAP %u ms (coalesce_n=%u) — commit through=%u\n",
                     u32(k_thrash_ms), g_tip_hold_coalesce_n, f.through);
        release();
        return;
    }
    if (timed && elapsed >= k_late_ms && late_step(f, elapsed))
        return;

    // Past the hold's last tick no quiet window is needed, and a pending wire change does not
    // prevent the release.
    if (g_tip_hold_until && g_tip_hold_until < f.sim && f.through >= f.remote_tip && !f.held) {
        release();
        return;
    }
    const u32 slack = sknt_rb_get_tip_seal_slack(g_rb), runway = sknt_rb_get_tip_runway(g_rb);
    if (u64(f.sim) < u64(f.through) + slack || f.pending || f.through < f.remote_tip || f.held) {
        // Any unmet condition restarts the timer, so the window measures unbroken quiet.
        g_tip_hold_quiet_t0_ms = 0;
        return;
    }
    if (!g_tip_hold_quiet_t0_ms)
        g_tip_hold_quiet_t0_ms = now ? now : 1;
    if (!runway)
        return;
    u64 window = u64(runway) * 1000 / 60;
    // The runway in milliseconds at 60 ticks a second, kept within 100 to 150: 4 ticks give 66 and
    // become 100, 8 give 133, 12 give 200 and become 150.
    window = window < 100 ? 100 : window > 150 ? 150 : window;
    if (now >= g_tip_hold_quiet_t0_ms && now - g_tip_hold_quiet_t0_ms >= window)
        release();
}

void np_rb_tip_reset(void)
{
    tip_hold_clear_record();
    // 0xFFFFFFFF stands for no tip logged, so the next episode's lines print again.
    s_race_logged = s_peer_logged = s_safety_logged = 0xFFFFFFFFu;
    np_rb_tip_extend_reset_logs();
}
