// An episode begun by this machine as its leader: the rewind request of the match layer (a
// mismatching remote input, a persisting digest fork, the determinism self-test) becomes a
// load tick both machines hold and a target tick, every seat's inputs are sealed for that span
// and the begin is announced to the peers (RB_SYNC kind 1), then retransmitted until their
// baselines are in. Also the export of the local sealed rows and the rewind cooldown.
// A running episode is offered the mismatch as a target extension first; a tip hold yields to
// another seat's correction by committing.
#include "netplay/session/np_rb_episode.h"

#include "netplay/lib/sknt_session_queues.h"
#include "netplay/session/netplay_play.h"
#include "netplay/session/np_rb_chain.h"
#include "netplay/session/np_rb_fmv.h"
#include "netplay/session/np_rb_tip_hold.h"
#include "netplay/session/np_rb_verify.h"
#include "netplay/session/np_sched.h"
#include "runtime/core/util/psx_host.h"

#include <cstdio>

// Turns a mismatch tick into a running episode. psx_netplay_rb_begin_rewind first deals with a
// running episode and the cooldown, picks a load with choose_begin_load, lets three adjustments
// move it, checks that the inputs from there are still held, then bounds the target. A refusal
// along the way returns 0 and opens no episode, so the request can come again. Once accepted,
// open_episode comes before the sends, because the flags, the sealed rows and the later repeats
// are read back from g_rb. The refused-load floor, the fork cap and the cooldown carry earlier
// outcomes into the choice.
u32 g_last_begin_mismatch = u32(-1);
// A sim tick, not a time: ordinary begins are refused while the session stands below it.
u32 g_rewind_cooldown_until;
u8 g_promote_sweep;
u32 g_replay_catchup_cap;
// choose_begin_load turns down ordinary loads at or below the floor, 0 meaning none; the forced
// load is used up by one begin.
u32 g_peer_nack_floor, g_peer_ahead_force_load;
u8 g_peer_ahead_light_episode, g_seal_export_logged;
u64 g_last_begin_rexmit_ms;
u8 g_begin_rexmit_logged;
u32 g_abort_wire_class = 1;
u32 g_bl_mismatch_streak;

namespace {

constexpr u32 k_max_span = 24;
constexpr u32 k_peer_ahead_depth = 4;
constexpr u64 k_begin_rexmit_ms = 40;

// Log latches: one line per sim (or per value) for the refusals a caller repeats every frame.
struct BeginLogs {
    u32 fork_m = 0;
    u32 cooldown_sim = u32(-1);
    u32 floor_load = u32(-1), cap_value = u32(-1), bisect_load = u32(-1), cap_floor_load = u32(-1);
    u32 above_floor_load = u32(-1);
    u32 holdoff_sim = u32(-1), gate_sim = u32(-1);
    u32 aged_load = u32(-1);
    u8 refused_valid = 0;
    u32 refused_m = 0, refused_count = 0;
};
BeginLogs s_logs;

// Remembers just the last value, so 5, 5, 7, 5 logs three times.
bool once(u32& latch, u32 value)
{
    if (latch == value)
        return false;
    latch = value;
    return true;
}

int local_slot(void) { return g_rb_bind.local_slot ? *g_rb_bind.local_slot : -1; }

struct RingView {
    u32 count, oldest, newest;
};
RingView ring_view(void)
{
    const u32 n = rbe_snap_ring_count(g_snaps);
    return {n, n ? rbe_snap_ring_oldest_tick(g_snaps) : 0, n ? rbe_snap_ring_newest_tick(g_snaps) : 0};
}

// No seat (-1) and seat 0 both go out as 0, since the wire field has no negative value.
u8 wire_slot(int slot) { return slot < 1 ? 0 : u8(slot); }

void log_suppressed_refusals(void)
{
    if (s_logs.refused_count)
        std::fprintf(stderr, "corvane: rb begin REFUSED (+%u similar for mismatch=%u)\n", s_logs.refused_count,
                     s_logs.refused_m);
    s_logs.refused_count = 0;
}

// The refusal summary: one full line per distinct mismatch, repeats only counted.
int refuse_no_snap(u32 m, int s, const RingView& r)
{
    // Ten refusals of tick 500 in a row print one full line and count nine; the count is printed
    // when another mismatch is refused or a begin gets past its load checks.
    if (s_logs.refused_valid && s_logs.refused_m == m) {
        s_logs.refused_count++;
        return 0;
    }
    log_suppressed_refusals();
    const u32 hc = g_rb_bind.hash_confirm ? sknt_hc_resolved_through(g_rb_bind.hash_confirm) : 0;
    std::fprintf(stderr,
                 "corvane: rb begin REFUSED mismatch=%u slot=%d — no confirmed snap (ring count=%u oldest=%u "
                 "newest=%u hc=%u agreed=%u)\n",
                 m, s, r.count, r.oldest, r.newest, hc, g_agreed_valid ? g_agreed_through : 0);
    s_logs.refused_valid = 1;
    s_logs.refused_m = m;
    return 0;
}

// Past the floor the refusal left: a held tick the digest window confirms, below m.
int confirmed_above_floor(u32 m, u32 floor, u32* out)
{
    u32 load = 0;
    if (!choose_load_confirmed_above(m, floor, &load))
        return 0;
    if (once(s_logs.above_floor_load, load))
        std::fprintf(stderr, "corvane: rb choose_load above NACK floor %u load=%u (digests confirmed through it)\n",
                     floor, load);
    *out = load;
    return 1;
}

// The load tick for m under the fork cap and the refused-load floor; 0 when none may be used.
int choose_begin_load(u32 m, u32* out)
{
    // Without a fork cap the load must lie above the floor, and a lower one is replaced by a
    // digest-confirmed tick above it, if there is one.
    const u32 floor = g_peer_nack_floor;
    u32 load = 0;
    if (!g_bl_fork_cap) {
        if (!choose_load_tick_inner(m, &load))
            return 0;
        if (floor && load <= floor) {
            if (once(s_logs.floor_load, load))
                std::fprintf(stderr, "corvane: rb choose_load refuse load=%u ≤ peer NACK floor %u\n", load, floor);
            return confirmed_above_floor(m, floor, out);
        }
        *out = load;
        return 1;
    }
    const u32 cap = g_bl_fork_cap;
    // The load must fall strictly between floor and cap. With m 130, cap 100 and floor 80 the
    // search runs for 100: a result of 96 is taken, 100 is refused for reaching the cap and 78 for
    // the floor. A refusal ends in the heal bypass below.
    if (choose_load_tick_inner(m < cap ? m : cap, &load)) {
        if (!floor || load > floor) {
            if (load < cap) {
                if (once(s_logs.bisect_load, load))
                    std::fprintf(stderr, "corvane: rb choose_load bisect load=%u (< fork cap %u)\n", load, cap);
                *out = load;
                return 1;
            }
            if (once(s_logs.cap_value, cap))
                std::fprintf(stderr,
                             "corvane: rb choose_load refuse load=%u ≥ fork cap %u (no provably-safe snap below the "
                             "mismatched baseline)\n",
                             load, cap);
        } else if (once(s_logs.cap_floor_load, load)) {
            std::fprintf(stderr,
                         "corvane: rb choose_load refuse load=%u ≤ peer NACK floor %u (fork cap %u — no "
                         "mutually-loadable snap)\n",
                         load, floor, cap);
        }
    }
    return choose_load_fork_cap_heal_bypass(m, out);
}

// A load below the peer's resolved tick would be refused as a zombie load: take the newest held
// tick up to it instead, above the load and the refused-load floor. The peer's tick and the
// mismatch come off the wire and may be anywhere in 32 bits, so the ring is asked once for its
// newest tick in the range rather than tick by tick.
u32 raise_to_peer_resolution(u32 m, u32 load)
{
    const u32 pr = g_peer_resolved_through;
    if (!m || !(load < pr && pr < m) || !g_snaps)
        return load;
    // The search excludes this bound and includes the peer's tick: load 90, floor 93 and peer 97
    // look in 94 to 97. A floor at or past the peer's tick leaves no range, and the load stays.
    const u32 below = g_peer_nack_floor > load ? g_peer_nack_floor : load;
    u32 t = 0;
    if (below >= pr || !rbe_snap_ring_newest_within(g_snaps, below + 1, pr, &t))
        return load;
    std::fprintf(stderr, "corvane: rb begin raise load %u→%u (peer_resolved=%u — avoid zombie load)\n", load, t, pr);
    return t;
}

u32 apply_peer_ahead_force(u32 m, u32 load)
{
    const u32 f = g_peer_ahead_force_load;
    if (!f || f >= m || f <= g_peer_nack_floor)
        return load;
    if (!rbe_snap_ring_has(g_snaps, f) && !(g_agreed_valid && g_agreed_through == f))
        return load;
    if (load != f)
        std::fprintf(stderr, "corvane: rb begin peer-ahead force load %u→%u\n", load, f);
    return f;
}

// A chained span starts at the verified tip it follows: its pin when the skip holds, else the
// ring's snapshot of it.
u32 ownership_force_load(u32 m, u32 load)
{
    // For m 200 the chain loads 199. If neither the skip nor the ring can supply it, the load
    // stays as chosen.
    if (!m || !g_ownership_chain || load == m - 1 || !(g_ownership_skip_snap || rbe_snap_ring_has(g_snaps, m - 1)))
        return load;
    std::fprintf(stderr, "corvane: rb ownership force load %u→%u (chain tip; skip-snap=%d)\n", load, m - 1,
                 int(g_ownership_skip_snap));
    return m - 1;
}

// 1 when a deferral holds the begin back this call.
int begin_deferred(u32 m, u32 load, u32 sim)
{
    // Neither deferral touches the episode, so the caller's next request is judged afresh. A
    // frontier of 0 does not trigger the tip-hold deferral.
    const u32 frontier = sknt_rb_resolved_through(g_rb);
    if (post_tip_hold_holdoff_active() && frontier && frontier < load) {
        if (once(s_logs.holdoff_sim, sim))
            std::fprintf(stderr, "corvane: rb begin DEFER mismatch=%u load=%u frontier=%u — tip-hold agreed holdoff\n",
                         m, load, frontier);
        return 1;
    }
    if (peer_resolved_gate_blocks(load)) {
        // Digests proven up to the load override the peer gate: with load 100, an hc_floor of 100
        // goes ahead and 99 waits.
        const u32 hc_floor = hc_provable_through();
        if (hc_floor < load) {
            if (once(s_logs.gate_sim, sim))
                std::fprintf(stderr,
                             "corvane: rb begin DEFER mismatch=%u load=%u frontier=%u hc_floor=%u — peer RESOLVED\n",
                             m, load, frontier, hc_floor);
            return 1;
        }
    }
    return 0;
}

void drain_resolved(SkntSession* s)
{
    // Empties the whole queue before a load is chosen, so the choice works from the newest
    // reports. The sender belongs to the message just taken, so it has to be read before the next
    // take.
    u32 tick = 0;
    while (sknt_session_take_rb_resolved(s, &tick))
        apply_peer_resolved(u32(sknt_session_rb_last_take_from(s)), tick);
}

} // namespace

// Returns 1 when an episode was opened or the running one extended, 0 when the request was refused
// or deferred. m is the mismatching tick and s its seat, negative for none.
int psx_netplay_rb_begin_rewind(u32 m, int s)
{
    SkntSession* session = rb_session();
    if (!session || !g_rb)
        return 0;
    if (m && m == g_accepted_platform_fork) {
        if (once(s_logs.fork_m, m))
            std::fprintf(stderr, "corvane: rb begin REFUSED mismatch=%u — §115 platform fork already accepted\n", m);
        g_post_fmv_heal_requested = 0;
        return 0;
    }
    if (sknt_rb_is_active(g_rb)) {
        if (psx_netplay_rb_tip_extend(m, s))
            return 1;
        if (!sknt_rb_is_tip_holding(g_rb))
            return 0;
        const int corr = sknt_rb_get_corrected_slot(g_rb);
        if (s == corr || s < 0 || corr < 0) {
            // The same seat again: the hold stays and waits instead of releasing quietly.
            g_tip_hold_block_quiet = 1;
            g_tip_hold_quiet_t0_ms = psx_host_mono_ms();
            return 0;
        }
        std::fprintf(stderr,
                     "corvane: rb tip-hold yield different seat corr=%d edge_slot=%d mismatch=%u — tip-hold commit\n",
                     corr, s, m);
        // The held episode is committed before a new one can open. The checks below still apply,
        // so the hold can be committed and the fresh begin refused.
        finalize_tip_hold();
        std::fprintf(stderr, "corvane: rb tip-hold yielded — begin fresh episode mismatch=%u slot=%d\n", m, s);
    }

    const u32 sim = sknt_session_sim_tick(session);
    drain_resolved(session);
    rb_in_fmv_defer_rewind_window();
    if (rb_begin_movie_refused(m, sim))
        return 0;

    // With until at 624, sim 623 is refused and 624 passes. An ownership chain, a requested heal
    // or g_fmv_platform_nondet skips the cooldown.
    if (sim < g_rewind_cooldown_until && !g_ownership_chain && !g_post_fmv_heal_requested &&
        !g_fmv_platform_nondet) {
        if (once(s_logs.cooldown_sim, sim))
            std::fprintf(stderr, "corvane: rb begin COOLDOWN mismatch=%u sim=%u until=%u streak=%u\n", m, sim,
                         g_rewind_cooldown_until, g_bl_mismatch_streak);
        return 0;
    }

    const RingView ring = ring_view();
    u32 load = 0;
    if (!choose_begin_load(m, &load))
        return refuse_no_snap(m, s, ring);

    // Order decides precedence: a forced peer-ahead load overrides the raise, and the chain tip
    // overrides both. The raise is skipped for a chain, which starts at its own tip.
    if (!g_ownership_chain)
        load = raise_to_peer_resolution(m, load);
    load = apply_peer_ahead_force(m, load);
    load = ownership_force_load(m, load);

    // Tested after the adjustments, because any of them can change the load the replay starts
    // from.
    if (!rb_replay_inputs_held(load, sim)) {
        // However far back a fork cap or the agreed watermark holds the load, a replay from it
        // would play ticks whose inputs are gone: stand-ins and pads sampled now, not the ones
        // played.
        if (once(s_logs.aged_load, load))
            std::fprintf(stderr,
                         "corvane: rb begin REFUSED mismatch=%u load=%u — inputs aged out (sim=%u; the history holds "
                         "%u ticks)\n",
                         m, load, sim, SKNT_IH_TICKS);
        return 0;
    }
    if (begin_deferred(m, load, sim))
        return 0;
    // A load was found, so the pending count is printed, and clearing refused_valid lets a later
    // refusal of the same tick print in full.
    if (s_logs.refused_count) {
        log_suppressed_refusals();
        s_logs.refused_valid = 0;
    }
    if (rb_begin_span_refused(m, load, sim))
        return 0;

    u32 target = sknt_rb_suggest_target(g_rb, m, sim);
    if (target < load)
        target = load;
    if (g_ownership_chain && target < g_ownership_chain_frontier)
        target = g_ownership_chain_frontier;
    if (g_peer_ahead_force_load) {
        // A peer-ahead episode is kept short: load 300 with target 312 becomes 304. It also drops
        // the chain and uses up the forced load.
        if (target > load + k_peer_ahead_depth) {
            std::fprintf(stderr, "corvane: rb begin peer-ahead light CAP target %u→%u (load=%u depth=%u)\n", target,
                         load + k_peer_ahead_depth, load, k_peer_ahead_depth);
            target = load + k_peer_ahead_depth;
        }
        g_ownership_chain = 0;
        g_ownership_chain_frontier = 0;
        ownership_chain_forget();
        g_peer_ahead_light_episode = 1;
        g_peer_ahead_force_load = 0;
    }
    // Comes after the frontier has raised the target, so a chain is bounded too: load 300 and
    // target 330 give 324.
    if (target > load + k_max_span) {
        std::fprintf(stderr, "corvane: rb begin SPAN CAP mismatch=%u load=%u target %u→%u (max_span=%u)%s\n", m, load,
                     target, load + k_max_span, k_max_span, g_ownership_chain ? " ownership-chain" : "");
        target = load + k_max_span;
    }
    // The heal gets the capped target by pointer and can call the begin off. g_epoch is advanced
    // only after this point, so a refused request uses no epoch.
    const int heal_set = rb_begin_post_fmv_heal(m, load, &target);
    if (heal_set < 0)
        return 0;

    const int slot = local_slot();
    g_epoch++;
    SkntEpisodeBegin b{};
    // The low three bits hold the local slot, so two seats with equal counters get different
    // epochs: counter 5 gives 41 on slot 1 and 42 on slot 2.
    b.epoch = g_epoch * 8 | (slot >= 0 ? u32(slot) & 7 : 0);
    b.mismatch_tick = m;
    b.load_tick = load;
    b.target_tick = target;
    b.corrected_seat = s;
    b.local_origin = 1;
    b.from_peer = 0;
    // The light flag needs an agreed tick, no heal, and both ends of the span outside unsafe movie
    // ticks; the candidate check then weighs the span against the depth limit.
    b.corr_flags = g_agreed_valid && !g_post_fmv_heal_kf && !rb_fmv_tick_unsafe_for_episode(load) &&
                           !rb_fmv_tick_unsafe_for_episode(target) &&
                           sknt_rb_is_light_tip_candidate_ex(load, target, g_agreed_through,
                                                             sknt_rb_get_light_tip_max_depth(g_rb))
                       ? 1
                       : 0;
    g_last_begin_mismatch = m;
    open_episode(&b);
    rb_begin_mark_media_kf(m, load, heal_set);

    // Bit 0 is the light flag and 4 is added for g_media_kf_episode, so both together give 5. This
    // comes after rb_begin_mark_media_kf so that its result is included.
    const u8 flags = u8((sknt_rb_get_corr_flags(g_rb) & 1) | (g_media_kf_episode ? 4 : 0));
    sknt_session_send_rb_sync(session, b.epoch, m, load, target, wire_slot(s), 1, flags);
    export_local_seals();
    std::fprintf(stderr,
                 "corvane: rb begin epoch=%u mismatch=%u load=%u target=%u slot=%d light=%u media_kf=%d heal=%d "
                 "(snaps=%u %u..%u local_slot=%d)\n",
                 b.epoch, m, load, target, s, u32(b.corr_flags & 1), int(g_media_kf_episode), int(g_post_fmv_heal_kf),
                 ring.count, ring.oldest, ring.newest, slot);
    // With the peers' rows already complete the load can be queued at once, and
    // enter_awaiting_baseline takes in the stash itself. Otherwise the episode stays open without
    // a load, and early baselines are taken from the stash here.
    if (sknt_rb_all_peer_seal_rows_complete(g_rb))
        enter_awaiting_baseline();
    else
        apply_stashed_baseline();
    return 1;
}

// Starts the episode and clears the previous one's leftovers before sealing the inputs from load
// to target, so that no old flag or wire state is taken for the new epoch's. The seal wait is
// timed from here.
void open_episode(const SkntEpisodeBegin* b)
{
    sknt_rb_begin_episode(g_rb, b);
    psx_netplay_timesync_on_episode_boundary();
    clear_episode_wire_state();
    g_episode_snap_applied = g_pending_resume_valid = g_empty_span_verify_pending = g_needs_advance = 0;
    g_seal_export_logged = 0;
    g_replay_catchup_cap = b->target_tick;
    sknt_rb_seal_inputs(g_rb, b->load_tick, b->target_tick);
    g_seal_wait_ms = psx_host_mono_ms();
    g_follow_nack_pending = 0;
}

void export_local_seals(void)
{
    SkntSession* session = rb_session();
    if (!session || !g_rb)
        return;
    const int slot = local_slot() < 0 ? 0 : local_slot();
    SkntInputFrame rows[NP_RB_STASH_ROW_CAP];
    u32 index = 0, total = 0, present = 0, got = 0;
    // A full chunk means more may follow. If the rows fill the last chunk exactly, one further
    // request returns none and breaks out.
    do {
        got = 0;
        if (!sknt_rb_export_seal_rows_chunk(g_rb, u32(slot), index, NP_RB_STASH_ROW_CAP, rows, &got) || !got)
            break;
        sknt_session_send_rb_seal_rows(session, sknt_rb_get_epoch_id(g_rb), sknt_rb_get_seal_base_tick(g_rb),
                                       sknt_rb_get_target_tick(g_rb), u8(slot), index, rows, int(got));
        for (u32 i = 0; i < got; i++)
            present += rows[i].present ? 1 : 0;
        index += got;
        total += got;
    } while (got == NP_RB_STASH_ROW_CAP);
    if (total && !g_seal_export_logged) {
        g_seal_export_logged = 1;
        std::fprintf(stderr, "corvane: rb seal export slot=%d rows=%u valid=%u span=%u\n", slot, total, present,
                     sknt_rb_get_seal_span(g_rb));
    }
}

void maybe_rexmit_begin(void)
{
    SkntSession* session = rb_session();
    if (!session || !sknt_rb_is_active(g_rb) || sknt_rb_is_from_peer_notify(g_rb))
        return;
    const u32 phase = sknt_rb_get_phase(g_rb);
    // Stops once every peer's baseline is in, which shows that the begin arrived.
    if ((phase != SKNT_RB_PHASE_BEGUN && phase != SKNT_RB_PHASE_AWAIT_BASELINE) || g_peer_baseline_ok)
        return;
    const u64 now = psx_host_mono_ms();
    if (g_last_begin_rexmit_ms && now >= g_last_begin_rexmit_ms && now - g_last_begin_rexmit_ms < k_begin_rexmit_ms)
        return;
    if (g_last_begin_rexmit_ms && !g_begin_rexmit_logged) {
        g_begin_rexmit_logged = 1;
        std::fprintf(stderr, "corvane: rb BEGIN rexmit epoch=%u load=%u target=%u\n", sknt_rb_get_epoch_id(g_rb),
                     sknt_rb_get_load_tick(g_rb), sknt_rb_get_target_tick(g_rb));
    }
    g_last_begin_rexmit_ms = now ? now : 1;
    const s32 s = sknt_rb_get_corrected_slot(g_rb);
    sknt_session_send_rb_sync(session, sknt_rb_get_epoch_id(g_rb), sknt_rb_get_mismatch_tick(g_rb),
                              sknt_rb_get_load_tick(g_rb), sknt_rb_get_target_tick(g_rb), wire_slot(s), 1,
                              u8(sknt_rb_get_corr_flags(g_rb) & 1));
}

void arm_rewind_cooldown_ticks(u32 tick, u32 ticks, const char* reason)
{
    const u32 until = tick + ticks;
    // Only ever lengthens: with until at 700, tick 600 plus 24 leaves 700. The sweep request is
    // raised either way.
    if (until > g_rewind_cooldown_until)
        g_rewind_cooldown_until = until;
    g_promote_sweep = 1;
    std::fprintf(stderr, "corvane: rb rewind cooldown until sim=%u (%s)\n", g_rewind_cooldown_until,
                 reason ? reason : "?");
}

void clear_rewind_cooldown(const char* reason)
{
    g_rewind_cooldown_until = 0;
    g_promote_sweep = 0;
    std::fprintf(stderr, "corvane: rb rewind cooldown cleared (%s)\n", reason ? reason : "?");
}

// Reading clears the request, so one arming yields one sweep even if several callers ask.
int psx_netplay_rb_take_promote_sweep(void)
{
    const int v = g_promote_sweep;
    g_promote_sweep = 0;
    return v;
}

void np_rb_begin_reset(void)
{
    g_last_begin_mismatch = u32(-1);
    g_rewind_cooldown_until = 0;
    g_promote_sweep = 0;
    g_replay_catchup_cap = 0;
    g_peer_nack_floor = g_peer_ahead_force_load = 0;
    g_peer_ahead_light_episode = g_seal_export_logged = 0;
    g_last_begin_rexmit_ms = 0;
    g_begin_rexmit_logged = 0;
    g_abort_wire_class = 1;
    g_bl_mismatch_streak = 0;
    s_logs = BeginLogs{};
}
