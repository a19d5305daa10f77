// The rollback driver's choice of the tick to reload: a held tick before the mispredicted one,
// preferably one both peers hold in the same state (the agreed watermark, the confirmed hash
// window, the peer's resolved tick), with the walk's acceptance table, the media key frame walk
// and the interval fallbacks; and the upkeep of the agreed watermark once the ring evicted it.
// Every line is printed once per distinct value, so repeated attempts do not flood the log.
#include "netplay/session/np_rb_state.h"

#include "runtime/core/util/psx_host.h"

#include <cstdio>

u8 g_post_fmv_heal_requested, g_post_fmv_heal_kf;

namespace {

constexpr u64 k_holdoff_ms = 300;
constexpr u32 k_walk_span = 255;
constexpr u32 k_unlogged = 0xFFFFFFFFu;

u32 s_log_raise = k_unlogged, s_log_clamp_hold = k_unlogged, s_log_clamp_peer = k_unlogged,
    s_log_media_walk = k_unlogged, s_log_bypass = k_unlogged;

bool once(u32& latch, u32 value)
{
    if (latch == value)
        return false;
    latch = value;
    return true;
}

SkntHashConfirm* hc(void) { return g_rb_bound ? g_rb_bind.hash_confirm : nullptr; }
bool held(u32 n) { return rbe_snap_ring_has(g_snaps, n) != 0; }
bool confirmed(u32 n) { return sknt_hc_confirm_through(hc(), n) != 0; }

bool in_holdoff(void)
{
    if (!g_post_tip_hold_holdoff_t0_ms)
        return false;
    const u64 now = psx_host_mono_ms();
    return now < g_post_tip_hold_holdoff_t0_ms || now - g_post_tip_hold_holdoff_t0_ms < k_holdoff_ms;
}

struct Walk {
    u32 o, G, P;
    bool M, heal;
    bool aligned(u32 n) const { return o == 1 || n % o == 0; }
    bool movie_ok(u32 n) const
    {
        const u32 fiv = fmv_snap_interval();
        return fiv <= 1 || n % fiv == 0 || (g_fmv_dense_through && n <= g_fmv_dense_through && g_fmv_media_lo &&
                                           n >= g_fmv_media_lo);
    }
    bool movie_dense(u32 n) const
    {
        return g_fmv_dense_through && g_fmv_media_end_sim <= n && n <= g_fmv_dense_through;
    }
    bool fallback(u32 n, bool x) const { return x || (heal && movie_ok(n)); }
    bool g_rule(u32 n) const { return fallback(n, n <= G ? confirmed(n) : false); }
    bool accept(u32 n) const
    {
        if (g_agreed_valid) {
            if (g_agreed_span_lo <= n && n <= g_agreed_through)
                return true;
            if (aligned(n) && confirmed(n))
                return true;
            if (aligned(n))
                return !M || P >= n ? fallback(n, P >= n) : g_rule(n);
            return M ? g_rule(n) : fallback(n, false);
        }
        if (aligned(n) || confirmed(n) || movie_dense(n))
            return true;
        return M ? g_rule(n) : fallback(n, false);
    }
};

// The first held tick from start down to 0 in steps of step, the start rounded down to it.
// Ticks outside the ring's oldest..newest are never held, so the walk stays inside them.
bool first_held_stepping(u32 start, u32 step, u32* out)
{
    const u32 oldest = rbe_snap_ring_oldest_tick(g_snaps), newest = rbe_snap_ring_newest_tick(g_snaps);
    if (start > newest)
        start = newest;
    if (step > 1)
        start -= start % step;
    for (u32 n = start; n >= oldest; n -= step) {
        if (held(n)) {
            *out = n;
            return true;
        }
        if (n < step)
            break;
    }
    return false;
}

bool media_listed(u32 n)
{
    for (u32 i = 0; i < g_media_crc_n; i++) {
        const u32 at = (g_media_crc_head + NP_RB_MEDIA_CRC - 1 - i) % NP_RB_MEDIA_CRC;
        if (g_media_crc[at].tick == n)
            return true;
    }
    return false;
}

} // namespace

void rb_choose_reset_logs(void)
{
    s_log_raise = s_log_clamp_hold = s_log_clamp_peer = s_log_media_walk = s_log_bypass = k_unlogged;
    g_post_fmv_heal_requested = g_post_fmv_heal_kf = 0;
}

void raise_agreed_to_newest_interval_snap(u32 oldest, u32 newest, u32 interval, const char* reason, u32 hc_tick)
{
    for (u32 n = newest;; n--) {
        if (held(n) && (interval <= 1 || n % interval == 0)) {
            if (g_agreed_valid && g_agreed_through >= n)
                return;
            const u32 old = g_agreed_valid ? g_agreed_through : 0;
            g_agreed_through = g_agreed_span_lo = n;
            g_agreed_valid = 1;
            std::fprintf(stderr, "corvane: rb agreed %s %u→%u (hc=%u oldest=%u)\n", reason, old, n, hc_tick, oldest);
            return;
        }
        if (n <= oldest)
            return;
    }
}

void heal_agreed_watermark_if_aged_out(void)
{
    SkntHashConfirm* h = hc();
    if (!h || !rbe_snap_ring_count(g_snaps))
        return;
    sknt_hc_heal_stale_gap(h);
    const u32 R = sknt_hc_resolved_through(h);
    const u32 oldest = rbe_snap_ring_oldest_tick(g_snaps), newest = rbe_snap_ring_newest_tick(g_snaps);
    const u32 o = snap_interval();
    if (g_agreed_valid) {
        const u32 top = g_agreed_through < newest ? g_agreed_through : newest;
        if (oldest <= top)
            return;
        if (confirmed(R) && R > g_agreed_through) {
            for (u32 n = R < newest ? R : newest;; n--) {
                if (held(n) && (o == 1 || n % o == 0) && confirmed(n)) {
                    const u32 old = g_agreed_through;
                    g_agreed_through = g_agreed_span_lo = n;
                    std::fprintf(stderr, "corvane: rb agreed HEAL %u→%u (aged out of ring; hc=%u oldest=%u)\n", old,
                                 n, R, oldest);
                    advertise_agreed_resolved(n);
                    return;
                }
                if (n == 0)
                    break;
            }
        }
        if (g_agreed_through >= oldest)
            return;
        raise_agreed_to_newest_interval_snap(oldest, newest, o, "HEAL-FORCE", R);
        return;
    }
    if (R >= oldest && confirmed(R))
        return;
    raise_agreed_to_newest_interval_snap(oldest, newest, o, "BOOTSTRAP", R);
}

int choose_load_tick_inner(u32 mismatch, u32* out_load)
{
    if (!g_snaps || !rbe_snap_ring_count(g_snaps) || !out_load)
        return 0;
    if (SkntHashConfirm* h = hc()) {
        sknt_hc_heal_stale_gap(h);
        heal_agreed_watermark_if_aged_out();
        advance_agreed_watermark_from_hc();
    }
    const u32 oldest = rbe_snap_ring_oldest_tick(g_snaps), newest = rbe_snap_ring_newest_tick(g_snaps);
    const u32 R = sknt_hc_resolved_through(hc());
    Walk w{};
    w.o = snap_interval();
    w.M = R && confirmed(R);
    w.G = w.M ? R : 0;
    w.P = g_peer_resolved_through;
    w.heal = mismatch && rb_want_heal_kf(mismatch, mismatch - 1);

    u32 hc_iv = 0;
    const u32 top = R < newest ? R : newest;
    if (w.M && top >= oldest)
        for (u32 n = top;; n--) {
            if (held(n) && w.aligned(n) && confirmed(n)) {
                hc_iv = n;
                break;
            }
            if (n <= oldest)
                break;
        }

    u32 I = g_agreed_valid ? g_agreed_through : hc_iv ? hc_iv : w.G;
    const bool candidate = (g_agreed_valid && g_agreed_through) || hc_iv || w.G;
    const bool holdoff = in_holdoff();
    if (!holdoff) {
        u32 m = I > hc_iv ? I : hc_iv;
        if (w.P > m)
            m = w.P;
        if (m > I) {
            const u32 base = I > hc_iv ? I : hc_iv;
            const u32 hc_dense =
                tip_dense_window() && held(w.G) && w.G > base && w.P >= w.G ? w.G : 0;
            if (once(s_log_raise, m))
                std::fprintf(stderr, "corvane: rb choose_load raise %u→%u (agreed=%u hc_iv=%u hc_dense=%u peer_resolved=%u)\n",
                             I, m, g_agreed_through, hc_iv, hc_dense, w.P);
            I = m;
        }
    }
    u32 m = I;
    if (candidate) {
        if (holdoff && g_rb) {
            const u32 rt = sknt_rb_resolved_through(g_rb);
            if (rt && rt < m) {
                if (once(s_log_clamp_hold, rt))
                    std::fprintf(stderr, "corvane: rb choose_load clamp %u→%u (commit frontier; tip-hold agreed holdoff)\n",
                                 m, rt);
                m = rt;
            }
        }
        if (peer_resolved_gate_blocks(m)) {
            const u32 cap = w.P > hc_iv ? w.P : hc_iv;
            if (m > cap) {
                if (once(s_log_clamp_peer, cap))
                    std::fprintf(stderr, "corvane: rb choose_load clamp %u→%u (peer RESOLVED; hc_iv=%u)\n", m, cap,
                                 hc_iv);
                m = cap;
            }
        }
    }

    if (candidate && mismatch) {
        u32 start = m < mismatch - 1 ? m : mismatch - 1;
        if (w.heal && m < mismatch - 1) {
            start = mismatch - 1;
            if (once(s_log_media_walk, start))
                std::fprintf(stderr,
                             "corvane: rb choose_load MEDIA-KF raise walk %u→%u (mismatch=%u agreed=%u hc_iv=%u)\n", m,
                             start, mismatch, g_agreed_through, hc_iv);
        }
        if (w.heal || m >= oldest) {
            const u32 low = start >= k_walk_span ? start - k_walk_span : 0;
            const u32 floor = low > oldest ? low : oldest;
            for (u32 n = start; n >= floor; n--) {
                if (w.accept(n) && held(n)) {
                    *out_load = n;
                    return 1;
                }
                if (n == 0)
                    break;
            }
            if (!w.heal && g_agreed_valid)
                return 0;
        }
    }

    if (mismatch && w.heal) {
        const u32 fiv = fmv_snap_interval();
        const u32 step = fiv > 1 ? fiv : 1;
        u32 n = mismatch - 1 < newest ? mismatch - 1 : newest;
        if (step > 1)
            n -= n % step;
        bool met = false;
        u32 first_met = 0;
        for (; n >= oldest; n -= step) {
            if (held(n)) {
                if (media_listed(n) || (g_media_crc_peer_match_through && n <= g_media_crc_peer_match_through)) {
                    *out_load = n;
                    return 1;
                }
                if (!met)
                    first_met = n;
                met = true;
            }
            if (n < step)
                break;
        }
        if (met) {
            *out_load = first_met;
            return 1;
        }
    }

    u32 start = mismatch;
    if (newest >= w.o && newest - w.o < start)
        start = newest - w.o;
    if (first_held_stepping(start, w.o > 1 ? w.o : 1, out_load))
        return 1;
    return first_held_stepping(mismatch, 1, out_load) ? 1 : 0;
}

int choose_load_fork_cap_heal_bypass(u32 mismatch, u32* out_load)
{
    if (!fmv_media_kf_enabled() || !(g_post_fmv_heal_requested || g_post_fmv_heal_kf))
        return 0;
    if (!choose_load_tick_inner(mismatch, out_load))
        return 0;
    if (once(s_log_bypass, g_bl_fork_cap))
        std::fprintf(stderr,
                     "corvane: rb choose_load fork cap %u bypass load=%u (bisect window empty; MEDIA_KF heal transfers "
                     "the pin)\n",
                     g_bl_fork_cap, *out_load);
    return 1;
}

// The choice proper starts at the agreed watermark, and a peer-ahead refusal leaves that at the
// refused floor (raised to the peer's frontier, then lowered again by the realignment to the
// newest tick held there); the watermark moves on only at the next interval tick both machines
// confirm. When this machine's own misprediction is what stops the confirmations, that never
// comes: every later begin would pick the floor again and be refused. Ticks the digest window
// confirms are the same state on both machines, so the newest held one above the floor and
// before the mismatch is a load the peer can take.
int choose_load_confirmed_above(u32 mismatch, u32 floor, u32* out_load)
{
    SkntHashConfirm* h = hc();
    if (!h || !g_snaps || !out_load || !mismatch)
        return 0;
    const u32 R = sknt_hc_resolved_through(h);
    if (!confirmed(R))
        return 0;
    // Confirmation runs through R, so the held ticks it covers are those up to R: one ring pass.
    const u32 top = R < mismatch - 1 ? R : mismatch - 1;
    return floor < top && rbe_snap_ring_newest_within(g_snaps, floor + 1, top, out_load) ? 1 : 0;
}

int rb_replay_inputs_held(u32 load, u32 sim)
{
    if (sim <= load)
        return 1;
    // The history keeps tick t until tick t + SKNT_IH_TICKS is written; the live tick is the
    // newest one written, so the first replayed tick, load + 1, must lie within that window.
    return sim - (load + 1) < SKNT_IH_TICKS ? 1 : 0;
}
