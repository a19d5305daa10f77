// Resolution: how far the timeline is settled on both sides. Each peer seat's advertised
// resolved-through frontier (the slowest seat is what every peer settled), the agreed
// watermark advanced from live digest confirmations to loadable interval snapshots, its
// advertisement in RB_RESOLVED with the heartbeat repeating it until the peer reports it back,
// and the gate that keeps a new episode from loading a tick the peer has not settled.
#include "netplay/session/np_rb_verify.h"

#include "netplay/session/np_rb_tip_hold.h"

#include "netplay/lib/sknt_session_queues.h"
#include "netplay/session/netplay_play.h"
#include "runtime/core/util/psx_host.h"

#include <cstdio>
#include <cstring>

// Two flows meet here: peer reports raise g_peer_resolved_through in apply_peer_resolved, and
// local digest confirmations raise g_agreed_through in advance_agreed_watermark_from_hc, which
// then advertises it. The heartbeat compares the peers' value with the advertised one, the settled
// tip needs the peers' value equal to the agreed one, and the gate holds it against the tick an
// episode wants to load. Tick 0 stands for "none" throughout, and a zero time stamp for "not
// started".
u32 g_peer_frontier[16];
u64 g_peer_resolved_wait_t0_ms, g_peer_resolved_hb_last_ms;
// The expired flag opens the gate until progress resets it; the sticky one closes it with no
// timeout.
u8 g_peer_resolved_gate_expired, g_past_frontier_sticky;
u32 g_local_advertised_through;

namespace {

void release_gate(void)
{
    g_peer_resolved_wait_t0_ms = 0;
    g_peer_resolved_gate_expired = 0;
}

SkntHashConfirm* window(void) { return g_rb_bound ? g_rb_bind.hash_confirm : nullptr; }

} // namespace

void rb_resolve_reset(void)
{
    std::memset(g_peer_frontier, 0, sizeof g_peer_frontier);
    g_peer_resolved_wait_t0_ms = g_peer_resolved_hb_last_ms = 0;
    g_peer_resolved_gate_expired = g_past_frontier_sticky = 0;
    g_local_advertised_through = 0;
}

void apply_peer_resolved(u32 sender_slot, u32 tick)
{
    if (!tick || !g_rb)
        return;
    const u32 mask = psx_netplay_peer_seats() & 0xFFFF;
    u32 apply = tick;
    if (mask) {
        int seat = -1;
        // A sender slot that is no peer seat is credited to the sole peer if there is just one:
        // mask 4 & 3 is 0, giving seat 2. Mask 6 & 5 is 4, so the sender stays unknown and the
        // report is dropped.
        if (sender_slot < 16 && (mask >> sender_slot & 1))
            seat = int(sender_slot);
        else if ((mask & (mask - 1)) == 0)
            seat = __builtin_ctz(mask);
        if (seat < 0)
            return;
        // Late or repeated reports cannot lower a seat's frontier.
        if (tick > g_peer_frontier[seat])
            g_peer_frontier[seat] = tick;
        // The minimum over the peer seats: 120 and 90 give 90. A seat that has not reported still
        // holds 0, and then nothing is applied.
        apply = 0xFFFFFFFFu;
        for (int s = 0; s < 16; s++)
            if (mask >> s & 1 && g_peer_frontier[s] < apply)
                apply = g_peer_frontier[s];
        if (!apply)
            return;
    }
    // Real progress gives the gate a fresh wait and lifts the sticky block.
    if (apply > g_peer_resolved_through) {
        g_peer_resolved_through = apply;
        release_gate();
        g_past_frontier_sticky = 0;
    }
    sknt_rb_set_peer_convergence(g_rb, apply);
    // Once our own digest is sent, a peer settled through the target must have passed
    // verification, so its report can stand in for a lost POST.
    if (sknt_rb_is_active(g_rb) && sknt_rb_get_phase(g_rb) == SKNT_RB_PHASE_VERIFY && g_local_post_sent &&
        g_post_target && apply >= g_post_target) {
        std::fprintf(stderr, "corvane: rb verify accept peer RESOLVED tip=%u (local_post=%u — POST may have been lost)\n",
                     g_post_target, g_post_target);
        enter_tip_hold(g_post_target);
    }
}

void advertise_agreed_resolved(u32 tick)
{
    if (!tick || !g_rb)
        return;
    sknt_rb_set_peer_convergence(g_rb, tick);
    SkntSession* s = rb_session();
    if (!s)
        return;
    const u32 before = g_local_advertised_through;
    // Sent three times so that a single lost message need not wait for the heartbeat.
    for (int i = 0; i < 3; i++)
        sknt_session_send_rb_resolved(s, tick);
    g_local_advertised_through = tick;
    const u64 now = psx_host_mono_ms();
    g_peer_resolved_hb_last_ms = now ? now : 1;
    // A heartbeat repeats the same tick and fails the first test, so it cannot keep extending the
    // gate's wait.
    if (tick > before && tick > g_peer_resolved_through)
        release_gate();
}

void resolved_heartbeat_step(void)
{
    if (!g_local_advertised_through || g_peer_resolved_through >= g_local_advertised_through)
        return;
    const u64 now = psx_host_mono_ms();
    // Repeats are at least 100 ms apart; a clock reading before the last stamp counts as due,
    // which avoids an unsigned underflow.
    if (g_peer_resolved_hb_last_ms && now >= g_peer_resolved_hb_last_ms && now - g_peer_resolved_hb_last_ms < 100)
        return;
    advertise_agreed_resolved(g_local_advertised_through);
}

int post_tip_hold_holdoff_active(void)
{
    if (!g_post_tip_hold_holdoff_t0_ms)
        return 0;
    const u64 now = psx_host_mono_ms();
    // Lasts 300 ms; a clock reading before the start counts as still inside.
    return now < g_post_tip_hold_holdoff_t0_ms || now - g_post_tip_hold_holdoff_t0_ms < 300;
}

u32 hc_provable_through(void)
{
    SkntHashConfirm* hc = window();
    if (!hc)
        return 0;
    const u32 t = sknt_hc_resolved_through(hc);
    // There is no search for a lower tick: if the resolved tick is not confirmed, the answer is 0.
    return t && sknt_hc_confirm_through(hc, t) ? t : 0;
}

void advance_agreed_watermark_from_hc(void)
{
    SkntHashConfirm* hc = window();
    // The watermark stands still while an episode, a hold, its holdoff or a queued load is under
    // way, as the timeline may still change.
    if (!g_agreed_valid || !g_snaps || !hc || sknt_rb_is_active(g_rb) || sknt_rb_is_tip_holding(g_rb) ||
        g_pending_load_valid || g_pending_resume_valid || g_live_realign_pending || post_tip_hold_holdoff_active() ||
        !rbe_snap_ring_count(g_snaps))
        return;
    const u32 hc_tick = sknt_hc_resolved_through(hc);
    if (hc_tick <= g_agreed_through || !sknt_hc_confirm_through(hc, hc_tick))
        return;
    const u32 oldest = rbe_snap_ring_oldest_tick(g_snaps), newest = rbe_snap_ring_newest_tick(g_snaps);
    const u32 interval = snap_interval();
    u32 found = 0;
    // Walks down from the lower of the confirmed and newest ticks. With interval 8, agreed 112 and
    // confirmed 127, a held and confirmed 120 is chosen. The oldest snapshot is never taken, and
    // stopping at it also keeps t from passing below 0.
    for (u32 t = hc_tick < newest ? hc_tick : newest;; t--) {
        if (t <= oldest || t <= g_agreed_through)
            break;
        if (rbe_snap_ring_has(g_snaps, t) && (interval <= 1 || t % interval == 0) && sknt_hc_confirm_through(hc, t)) {
            found = t;
            break;
        }
    }
    if (!found)
        return;
    const u32 before = g_agreed_through;
    g_agreed_through = g_agreed_span_lo = found;
    std::fprintf(stderr, "corvane: rb agreed ADVANCE %u→%u (hc=%u live confirm)\n", before, found, hc_tick);
    // A cap at or below the new watermark no longer limits anything: the digests agree past it.
    if (g_bl_fork_cap && g_bl_fork_cap <= found) {
        std::fprintf(stderr, "corvane: rb fork cap %u retired (agreed %u live confirm)\n", g_bl_fork_cap, found);
        g_bl_fork_cap = 0;
    }
    advertise_agreed_resolved(found);
}

int psx_netplay_rb_agreed_valid(void) { return g_agreed_valid; }

// The peers' watermarks move only to interval snapshots their digest windows confirm, and no
// peer can confirm a tick past the live one, whose frame commit went out last; a peer that
// reported our watermark back therefore still holds it when the begin arrives.
int psx_netplay_rb_settled_tip(u32 live, u32* tip)
{
    if (!g_agreed_valid || !tip || g_peer_resolved_through != g_agreed_through || live < g_agreed_through)
        return 0;
    const u32 interval = snap_interval();
    // The next tick a watermark could move to: agreed 112 with interval 8 gives 120. At live tick
    // 119 the tip is 112; at 120 a peer may already have moved, so there is no answer.
    const u32 next = interval <= 1 ? g_agreed_through + 1 : (g_agreed_through / interval + 1) * interval;
    if (next <= live)
        return 0;
    *tip = g_agreed_through;
    return 1;
}

int peer_resolved_gate_blocks(u32 load)
{
    // Before the first report there is nothing to compare with, and the gate stays open.
    if (!g_peer_resolved_through)
        return 0;
    if (g_peer_resolved_through >= load) {
        g_past_frontier_sticky = 0;
        return 0;
    }
    if (g_past_frontier_sticky)
        return 1;
    // After a timeout, loads pass without a new wait until release_gate clears the flag.
    if (g_peer_resolved_gate_expired)
        return 0;
    const u64 now = psx_host_mono_ms();
    if (!g_peer_resolved_wait_t0_ms) {
        g_peer_resolved_wait_t0_ms = now ? now : 1;
        return 1;
    }
    // The first blocked call starts the clock, and from 500 ms on the load is let through. A clock
    // that went backwards keeps it blocked.
    if (now >= g_peer_resolved_wait_t0_ms && now - g_peer_resolved_wait_t0_ms > 499) {
        std::fprintf(stderr,
                     "corvane: rb peer RESOLVED stall force — waited %u ms want=%u peer=%u (open begin; NACK "
                     "recoverable)\n",
                     500u, load, g_peer_resolved_through);
        g_peer_resolved_gate_expired = 1;
        g_peer_resolved_wait_t0_ms = 0;
        return 0;
    }
    return 1;
}
