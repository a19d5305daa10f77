// Live realignment: the choice of the settled tick to go back to (the matched baseline, the
// episode's load, the agreed watermark, or below a fork cap), the queued load the next safe
// point applies, and the evidence past that tick that the reload makes stale.
#include "netplay/session/np_rb_abort.h"

#include "netplay/session/np_rb_verify.h"

#include <cstdio>

namespace {

bool below_cap(u32 tick) { return !g_bl_fork_cap || tick < g_bl_fork_cap; }
bool held(u32 tick) { return rbe_snap_ring_has(g_snaps, tick) != 0; }
bool pin_serves(u32 tick) { return g_pin_valid && g_pin_tick == tick && g_pin_data; }

u32 episode_load(void) { return sknt_rb_is_active(g_rb) ? sknt_rb_get_load_tick(g_rb) : g_episode_load_tick; }

template <class T>
void lower_to(T& value, u32 tick)
{
    if (value > tick)
        value = tick;
}

} // namespace

// Tick 0 means "none" on the wire, so it is never a realignment tick.
int pick_realign_tip(u32* out_tick)
{
    u32 tick = 0;
    const u32 load = episode_load();
    if (g_episode_baseline_matched && g_pin_valid && below_cap(g_pin_tick)) {
        tick = g_pin_tick;
    } else if (g_snaps && g_episode_baseline_matched && below_cap(load) && held(load)) {
        tick = load;
    } else if (g_snaps && g_agreed_valid && below_cap(g_agreed_through) && held(g_agreed_through)) {
        tick = g_agreed_through;
    } else if (g_snaps && g_bl_fork_cap && rbe_snap_ring_count(g_snaps)) {
        const u32 oldest = rbe_snap_ring_oldest_tick(g_snaps);
        u32 t = 0;
        if (g_bl_fork_cap - 1 >= oldest && rbe_snap_ring_newest_within(g_snaps, oldest, g_bl_fork_cap - 1, &t)) {
            tick = t;
            std::fprintf(stderr, "corvane: rb realign tip below fork cap %u → %u\n", g_bl_fork_cap, t);
        }
    }
    if (!tick)
        return 0;
    if (out_tick)
        *out_tick = tick;
    return 1;
}

int schedule_live_realign(u32 tick, const char* reason)
{
    const char* why = reason ? reason : "?";
    const bool pin = pin_serves(tick);
    if (!pin && !held(tick)) {
        std::fprintf(stderr, "corvane: rb realign SKIPPED tick=%u — snap missing (%s)\n", tick, why);
        return 0;
    }
    // The ticks after it run again live: past the input history's reach their inputs are gone.
    if (!rb_replay_inputs_held(tick, rb_sim_tick())) {
        std::fprintf(stderr, "corvane: rb realign SKIPPED tick=%u — inputs aged out (sim=%u) (%s)\n", tick,
                     rb_sim_tick(), why);
        return 0;
    }
    g_live_realign_pending = 1;
    g_pending_load_tick = tick;
    g_pending_load_valid = 1;
    g_pending_resume_valid = 0;
    realign_invalidate_evidence(tick);
    if (SkntSession* s = rb_session())
        sknt_session_set_sim_tick(s, tick + 1);
    std::fprintf(stderr, "corvane: rb realign queued tick=%u → sim=%u pin=%d (%s)\n", tick, rb_sim_tick(), pin ? 1 : 0,
                 why);
    return 1;
}

void realign_invalidate_evidence(u32 tick)
{
    if (g_rb_bound && g_rb_bind.hash_confirm)
        sknt_hc_prime_after(g_rb_bind.hash_confirm, tick);
    lower_to(g_agreed_through, tick);
    lower_to(g_agreed_span_lo, tick);
    lower_to(g_peer_resolved_through, tick);
    for (u32& f : g_peer_frontier)
        lower_to(f, tick);
    lower_to(g_local_advertised_through, tick);
    const u32 dropped = g_snaps ? u32(rbe_snap_ring_drop_after(g_snaps, tick)) : 0;
    lower_to(g_auth_snap_through, tick);
    std::fprintf(stderr, "corvane: rb realign evidence clamp tick=%u (snaps_dropped=%u)\n", tick, dropped);
}
