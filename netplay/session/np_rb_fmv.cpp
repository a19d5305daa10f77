// The rollback driver's movie phases. Movie media (a 24-bit display, a recent MDEC decode, an XA
// stream) depends on disc timing a rewind cannot reproduce, so around it the driver defers
// rewinds, forbids invented inputs for a lockstep window after the media ends (180 ticks at
// least, 300 at most, released early once 16 confirmed ticks show equal cores) and, when the
// cores never confirm again, holds a desync state for up to 600 ticks that a rematch, a media
// key frame or a platform fork acceptance ends. Also the queries the match layer and the
// episode code ask of these windows.
#include "netplay/session/np_rb_fmv.h"
#include "netplay/session/np_rb_tip_hold.h"

#include "netplay/lib/sknt_session.h"
#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_commit.h"
#include "netplay/session/np_rb_episode.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/media/mdec/mdec.h"

#include <cstdio>

u32 g_fmv_confirm_seen, g_fmv_core_match_streak, g_fmv_unmatched_desync_arm_sim;
u8 g_fmv_lockstep_released;
u32 g_post_fmv_heal_sticky_until, g_post_fmv_heal_fork_tick, g_post_fmv_heal_loop_fork, g_post_fmv_heal_loop_count;
u32 g_post_fmv_platform_keep_tick, g_platform_kf_next_sim, g_platform_kf_stream_count;
u8 g_media_kf_host_armed, g_media_kf_sending;

namespace {

constexpr u32 k_settle = 24;
constexpr u32 k_lockstep_min = 180, k_lockstep_max = 300;
constexpr u32 k_confirm_streak = 16;
constexpr u32 k_unlock_grace = 64;
constexpr u32 k_unmatched_floor = 128;
constexpr u32 k_desync_hold = 600;
constexpr u32 k_heal_reach = 364;
constexpr u32 k_sticky = 300;
constexpr u32 k_kf_stream_iv = 16;
constexpr u32 k_heal_loops = 3;

// Once-per-tick log latches.
struct FmvLogs {
    u32 media_sim = u32(-1), extend_sim = u32(-1), sticky_sim = u32(-1);
};
FmvLogs s_logs;

bool once(u32& latch, u32 value)
{
    if (latch == value)
        return false;
    latch = value;
    return true;
}

u32 max_u32(u32 a, u32 b) { return a > b ? a : b; }
u32 sat_add(u32 a, u32 b) { return a > u32(-1) - b ? u32(-1) : a + b; }

SkntHashConfirm* rb_hc(void) { return g_rb_bound ? g_rb_bind.hash_confirm : nullptr; }

void log_media(u32 t)
{
    CdromDebugSnapshot cd{};
    cdrom_debug_snapshot(&cd);
    std::fprintf(stderr,
                 "corvane: rb FMV media sim=%u depth24=%d mdec=%d xa=%d fmv_pend=%d cd_reading=%d mode=%02x "
                 "present_pend=%d\n",
                 t, gpu_display_is_depth24(), mdec_recently_active(8), cdrom_xa_stream_active(),
                 cdrom_fmv_stream_pending(), int(cd.reading), unsigned(cd.mode), gpu_vblank_present_pending());
}

void media_seen(u32 t)
{
    if (!g_was_in_fmv) {
        g_was_in_fmv = 1;
        g_fmv_media_lo = t;
        std::fputs("corvane: rb FMV rewind-defer ON (depth24/mdec; no invent)\n", stderr);
        if (sknt_rb_is_tip_holding(g_rb)) {
            std::fprintf(stderr, "corvane: rb FMV mid TipHold — tip-hold commit through=%u\n",
                         sknt_rb_get_target_tick(g_rb));
            finalize_tip_hold();
        }
    }
    g_fmv_media_hi = max_u32(g_fmv_media_hi, t);
    if (!g_fmv_media_lo || t < g_fmv_media_lo)
        g_fmv_media_lo = t;
    if (t % 32 == 0 && once(s_logs.media_sim, t))
        log_media(t);
}

void media_ended(u32 t)
{
    g_was_in_fmv = 0;
    g_fmv_media_end_sim = t;
    g_fmv_media_hi = max_u32(g_fmv_media_hi, t);
    g_fmv_core_match_streak = g_fmv_confirm_seen = 0;
    g_fmv_lockstep_released = 0;
    g_fmv_settle_until = t + k_settle;
    g_fmv_lockstep_until = t + k_lockstep_min;
    if (SkntHashConfirm* hc = rb_hc())
        sknt_hc_prime_after(hc, t);
    std::fprintf(stderr,
                 "corvane: rb FMV settle until sim=%u invent_hold=%u dense_lockstep min=%u max=%u confirm=%u (no "
                 "invent through lockstep MIN — covers loading tip+1; hc primed)\n",
                 g_fmv_settle_until, g_fmv_lockstep_until, g_fmv_lockstep_until, t + k_lockstep_max,
                 k_confirm_streak);
}

// Confirmed-equal ticks past the media end; a reported mismatch starts the count again.
void count_streak(u32 end)
{
    SkntHashConfirm* hc = rb_hc();
    if (!hc)
        return;
    u32 mt = 0, ml = 0, mp = 0;
    if (sknt_hc_peek_mismatch(hc, &mt, &ml, &mp)) {
        g_fmv_core_match_streak = 0;
        return;
    }
    if (!sknt_hc_confirm_through(hc, end))
        return;
    const u32 base = max_u32(end, g_fmv_confirm_seen);
    const u32 resolved = sknt_hc_resolved_through(hc);
    if (resolved > base) {
        g_fmv_core_match_streak += resolved - base;
        g_fmv_confirm_seen = resolved;
    }
}

void clear_sticky(void)
{
    g_post_fmv_heal_sticky_until = g_post_fmv_heal_fork_tick = 0;
    g_post_fmv_heal_loop_fork = g_post_fmv_heal_loop_count = 0;
}

void clear_platform_nondet(void)
{
    g_fmv_platform_nondet = 0;
    g_post_fmv_platform_keep_tick = g_platform_kf_next_sim = g_platform_kf_stream_count = 0;
}

void released_step(u32 t, bool matched)
{
    if (!matched)
        return;
    char why[64];
    std::snprintf(why, sizeof why, "cores rematched streak=%u sim=%u", g_fmv_core_match_streak, t);
    if (g_fmv_desync_unmatched)
        rb_clear_fmv_desync_hold(why);
    if (!g_post_fmv_heal_sticky_until)
        return;
    // The fork itself must be walked past before the re-heal window may close.
    if (g_post_fmv_heal_fork_tick && g_post_fmv_heal_fork_tick >= t) {
        if (once(s_logs.sticky_sim, t))
            std::fprintf(stderr,
                         "corvane: rb post-FMV heal sticky hold (tip rematch sim=%u fork=%u — need walk past fork "
                         "before clear)\n",
                         t, g_post_fmv_heal_fork_tick);
        return;
    }
    clear_sticky();
    std::fprintf(stderr, "corvane: rb post-FMV heal sticky cleared (%s)\n", why);
}

void release_lockstep(u32 t, u32 end, bool matched, bool at_max)
{
    g_fmv_lockstep_until = max_u32(g_fmv_lockstep_until, t + k_unlock_grace);
    g_fmv_lockstep_released = 1;
    g_promote_sweep = 1;
    const char* why = "invent off through unlock_grace §113";
    if (at_max && !matched) {
        g_fmv_lockstep_until = max_u32(g_fmv_lockstep_until, t + k_unmatched_floor);
        g_fmv_desync_unmatched = 1;
        g_fmv_unmatched_desync_arm_sim = t;
        arm_rewind_cooldown_ticks(t, k_desync_hold, "FMV lockstep MAX unmatched (cores never confirmed)");
        std::fprintf(stderr,
                     "corvane: rb DESYNC — FMV lockstep MAX unmatched sim=%u streak=%u cap=%u — invent/begin held "
                     "until cores rematch (confirm=%u) or invent-hold expires (+%u ticks) / netplay save\n",
                     t, g_fmv_core_match_streak, end + k_lockstep_max, k_confirm_streak, k_desync_hold);
        why = "DESYNC hold — invent off until rematch";
    }
    const char* how = !at_max ? "; cores matched" : matched ? "; MAX" : "; MAX unmatched";
    std::fprintf(stderr,
                 "corvane: rb FMV lockstep RELEASE sim=%u streak=%u cap=%u dense_until=%u (unlock_grace=%u; "
                 "promote_sweep%s; %s)\n",
                 t, g_fmv_core_match_streak, end + k_lockstep_max, g_fmv_lockstep_until, k_unlock_grace, how, why);
}

// A hold nobody cleared ends 600 ticks after it was armed, unless the platform state keeps it.
void expire_hold(u32 t)
{
    if (g_fmv_desync_unmatched && !g_fmv_platform_nondet && g_fmv_unmatched_desync_arm_sim &&
        t >= g_fmv_unmatched_desync_arm_sim + k_desync_hold)
        rb_clear_fmv_desync_hold("invent-hold expired (no rematch)");
}

// The ticks an episode would replay through movie media or its settle tail.
bool tick_in_movie_window(u32 tick)
{
    const u32 end = rb_fmv_media_settle_end();
    return end && g_fmv_media_lo <= tick && tick <= end;
}

void log_sticky_until(u32 fork, u32 tip)
{
    std::fprintf(stderr, "corvane: rb post-FMV heal sticky until sim=%u (fork=%u tip=%u — re-heal + invent hold)\n",
                 g_post_fmv_heal_sticky_until, fork, tip);
}

} // namespace

int rb_media_kf_enabled(void) { return fmv_media_kf_enabled(); }

u32 rb_fmv_media_settle_end(void)
{
    if (!g_fmv_media_hi && !g_fmv_media_end_sim)
        return 0;
    u32 end = g_fmv_settle_until;
    if (g_fmv_media_hi)
        end = max_u32(end, g_fmv_media_hi + k_settle);
    if (g_fmv_media_end_sim)
        end = max_u32(end, g_fmv_media_end_sim + k_settle);
    return end;
}

void rb_fmv_tick_settle(void)
{
    const u32 t = rb_sim_tick();
    if (rb_fmv_media_active()) {
        media_seen(t);
        return;
    }
    if (g_was_in_fmv)
        media_ended(t);
    const u32 end = g_fmv_media_end_sim;
    if (!end)
        return;
    count_streak(end);
    const bool matched = g_fmv_core_match_streak >= k_confirm_streak;
    if (g_fmv_lockstep_released) {
        released_step(t, matched);
        return;
    }
    if (t < end + k_lockstep_min)
        return;
    const bool at_max = t >= end + k_lockstep_max;
    if (at_max || matched) {
        release_lockstep(t, end, matched, at_max);
        return;
    }
    if (t >= g_fmv_lockstep_until) {
        g_fmv_lockstep_until = t + 1;
        if (once(s_logs.extend_sim, t))
            std::fprintf(stderr,
                         "corvane: rb FMV lockstep EXTEND until=%u sim=%u streak=%u (waiting core confirm)\n",
                         g_fmv_lockstep_until, t, g_fmv_core_match_streak);
    }
}

int rb_in_fmv_defer_rewind_window(void)
{
    rb_fmv_tick_settle();
    const u32 t = rb_sim_tick();
    expire_hold(t);
    if (rb_fmv_media_active())
        return !rb_media_kf_enabled();
    return g_fmv_desync_unmatched || t < g_fmv_settle_until;
}

int rb_in_fmv_lockstep_window(void)
{
    rb_fmv_tick_settle();
    const u32 t = rb_sim_tick();
    expire_hold(t);
    if (rb_fmv_media_active() || g_fmv_desync_unmatched)
        return 1;
    if (t < g_fmv_lockstep_until)
        return 1;
    if (t >= g_post_fmv_heal_sticky_until)
        return 0;
    // Inside the sticky heal window a peer that runs ahead may still hold a forked tip.
    SkntSession* s = rb_session();
    if (!s)
        return 1;
    SkntSessionStats st{};
    sknt_session_get_stats(s, &st);
    return st.remote_lead >= 1;
}

void rb_clear_fmv_desync_hold(const char* reason)
{
    if (!g_fmv_desync_unmatched)
        return;
    g_fmv_desync_unmatched = 0;
    g_fmv_unmatched_desync_arm_sim = 0;
    const char* why = reason ? reason : "FMV DESYNC invent-hold cleared";
    if (g_fmv_platform_nondet || g_post_fmv_platform_keep_tick || g_platform_kf_next_sim ||
        g_platform_kf_stream_count) {
        std::fprintf(stderr, "corvane: rb §114 platform nondet cleared (%s)\n", why);
        clear_platform_nondet();
    }
    std::fprintf(stderr, "corvane: rb FMV DESYNC invent-hold cleared (%s)\n", reason ? reason : "?");
    clear_rewind_cooldown(why);
}

int rb_post_fmv_heal_eligible(void)
{
    if (!rb_media_kf_enabled() || rb_fmv_media_active())
        return 0;
    if (g_fmv_desync_unmatched)
        return 1;
    const u32 t = rb_sim_tick();
    if (g_fmv_media_end_sim && !g_fmv_lockstep_released) {
        u32 reach = g_fmv_media_end_sim + k_heal_reach;
        if (g_fmv_lockstep_until > reach)
            reach = g_fmv_lockstep_until + k_unlock_grace;
        if (t <= reach)
            return 1;
    }
    return g_post_fmv_heal_sticky_until && t < g_post_fmv_heal_sticky_until;
}

int rb_fmv_tick_unsafe_for_episode(u32 tick)
{
    return rb_fmv_media_active() || g_fmv_desync_unmatched || tick_in_movie_window(tick);
}

int rb_want_heal_kf(u32 mismatch, u32 load)
{
    if (!rb_media_kf_enabled())
        return 0;
    if (rb_fmv_media_active() || g_fmv_desync_unmatched)
        return 1;
    if (tick_in_movie_window(load) || tick_in_movie_window(mismatch))
        return 1;
    return g_post_fmv_heal_kf || g_post_fmv_heal_requested;
}

void rb_post_fmv_platform_nondet_enter(u32 tip, u32 fork, u32 live, const char* reason)
{
    g_fmv_platform_nondet = 1;
    if (!live)
        live = tip;
    if (tip) {
        g_post_fmv_platform_keep_tick = tip;
        g_fmv_desync_unmatched = 1;
        g_fmv_unmatched_desync_arm_sim = live;
        g_post_fmv_heal_sticky_until = max_u32(g_post_fmv_heal_sticky_until, sat_add(tip, k_sticky));
        g_post_fmv_heal_fork_tick = fork ? fork : tip;
        log_sticky_until(g_post_fmv_heal_fork_tick, tip);
        g_fmv_lockstep_until = max_u32(g_fmv_lockstep_until, sat_add(tip, k_sticky));
    } else {
        g_fmv_desync_unmatched = 1;
        g_fmv_unmatched_desync_arm_sim = live ? live : 1;
        if (fork) {
            g_post_fmv_heal_sticky_until = max_u32(g_post_fmv_heal_sticky_until, sat_add(fork, k_sticky));
            log_sticky_until(fork, tip);
        }
    }
    g_platform_kf_next_sim = live + k_kf_stream_iv;
    g_post_fmv_heal_loop_count = 0;
    g_post_fmv_heal_requested = g_post_fmv_heal_kf = 0;
    clear_rewind_cooldown("§114 platform nondet");
    std::fprintf(stderr,
                 "corvane: rb §114 platform nondet keep-live pin=%u fork=%u live=%u — invent off until rematch; KF "
                 "stream iv=%u (%s)\n",
                 g_post_fmv_platform_keep_tick, fork, live, k_kf_stream_iv, reason ? reason : "?");
}

void rb_post_fmv_platform_accept(u32 through, u32 fork, const char* reason)
{
    const char* why = reason ? reason : "§115 platform accept";
    if (SkntHashConfirm* hc = rb_hc())
        sknt_hc_prime_after(hc, max_u32(through, fork));
    if (through || fork)
        g_accepted_platform_fork = fork ? fork : through;
    g_post_fmv_heal_requested = g_post_fmv_heal_kf = 0;
    g_platform_kf_stream_count = 0;
    if (g_fmv_platform_nondet) {
        std::fprintf(stderr, "corvane: rb §114 platform nondet cleared (%s)\n", why);
        clear_platform_nondet();
    }
    if (g_post_fmv_heal_sticky_until) {
        std::fprintf(stderr, "corvane: rb post-FMV heal sticky cleared (%s)\n", why);
        clear_sticky();
    }
    g_fmv_desync_unmatched = 0;
    g_fmv_unmatched_desync_arm_sim = 0;
    psx_netplay_hc_fork_recovery_clear();
    std::fprintf(stderr,
                 "corvane: rb §115 platform fork accepted through=%u fork=%u (%s) — invent unlocked; no re-heal for "
                 "this tip+1\n",
                 through, fork, why);
}

int psx_netplay_rb_fmv_defer_rewind(void) { return rb_in_fmv_defer_rewind_window(); }
int psx_netplay_rb_lockstep_no_invent(void) { return rb_in_fmv_lockstep_window(); }

int psx_netplay_rb_fmv_settle_active(void)
{
    rb_fmv_tick_settle();
    return rb_sim_tick() < g_fmv_settle_until;
}

int psx_netplay_rb_fmv_unlock_grace_active(void)
{
    return g_fmv_lockstep_released && rb_sim_tick() < g_fmv_lockstep_until;
}

int psx_netplay_rb_rewind_suppressed(void)
{
    SkntSession* s = rb_session();
    if (!s)
        return g_rewind_cooldown_until != 0;
    return sknt_session_sim_tick(s) < g_rewind_cooldown_until;
}

int psx_netplay_rb_fmv_media_active(void) { return rb_fmv_media_active(); }

int psx_netplay_rb_fmv_desync_hold(void)
{
    expire_hold(rb_sim_tick());
    return g_fmv_desync_unmatched;
}

void psx_netplay_rb_clear_fmv_desync_hold(const char* reason) { rb_clear_fmv_desync_hold(reason); }
int psx_netplay_rb_post_fmv_heal_eligible(void) { return rb_post_fmv_heal_eligible(); }
int psx_netplay_rb_post_fmv_heal_sticky(void) { return rb_sim_tick() < g_post_fmv_heal_sticky_until; }

void psx_netplay_rb_request_post_fmv_heal_kf(void)
{
    if (!rb_post_fmv_heal_eligible())
        return;
    // A fork healed again and again is left to the platform state (or the desync hold).
    if (!g_fmv_platform_nondet && g_post_fmv_heal_loop_fork && g_post_fmv_heal_loop_count > k_heal_loops)
        return;
    g_post_fmv_heal_requested = 1;
    std::fprintf(stderr,
                 "corvane: rb post-FMV heal KF requested (hc-fork / silent core fork; sticky_until=%u loop=%u "
                 "platform=%d)\n",
                 g_post_fmv_heal_sticky_until, g_post_fmv_heal_loop_count, int(g_fmv_platform_nondet));
}

int psx_netplay_rb_episode_fmv_unsafe(u32 tick)
{
    rb_in_fmv_defer_rewind_window();
    if (rb_media_kf_enabled())
        return 0;
    return rb_fmv_tick_unsafe_for_episode(tick);
}

// The recovery rewind waits while either movie rule holds, unless a heal is what it would bring.
int psx_netplay_rb_fmv_rewind_blocked(void)
{
    const bool blocked = rb_in_fmv_defer_rewind_window() || rb_in_fmv_lockstep_window();
    return blocked && !g_fmv_desync_unmatched && !rb_post_fmv_heal_eligible();
}

void np_rb_fmv_reset(void)
{
    g_fmv_confirm_seen = g_fmv_core_match_streak = g_fmv_unmatched_desync_arm_sim = 0;
    g_fmv_lockstep_released = 0;
    clear_sticky();
    clear_platform_nondet();
    g_media_kf_host_armed = g_media_kf_sending = 0;
    s_logs = FmvLogs{};
    np_rb_fmv_kf_reset();
    np_rb_fmv_begin_reset();
}
