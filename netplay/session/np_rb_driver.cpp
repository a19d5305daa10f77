// The rollback driver's set-up: the binding, start, shutdown and cold reset, the callback table
// handed to the episode object (the host's save, load, digest, confirmation and input-row
// calls), the promotion of confirmed wire inputs into the input history, the settings of the
// snapshot cadence and the plain queries. Owns the driver's file-level state (np_rb_state.h).
#include "netplay/session/np_rb_state.h"

#include "netplay/session/netplay_play.h"
#include "netplay/session/np_rb_chain.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_calls.h"
#include "netplay/session/np_rb_fmv.h"
#include "netplay/session/np_rb_tip_hold.h"
#include "netplay/session/np_rb_verify.h"
#include "netplay/session/np_sched.h"
#include "runtime/core/util/psx_host.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/snapshot/netplay_snap.h"
#include "runtime/snapshot/snapshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The driver keeps its rollback state in plain globals and ties an episode object to a ring of
// machine snapshots. Binding copies a set of host pointers, and start then tears down any earlier
// run, builds the ring first and the episode object second, and clears the state. From then on the
// object calls back through the host functions: saves go straight into the ring, loads are only
// recorded as pending, and input rows are taken from the session, the history or an invented idle
// row. Bind must come before start, since start without a bound session slot only shuts down.
PsxNetplayRbBinding g_rb_bind;
u8 g_rb_bound;
SkntRollback* g_rb;
RbeSnapRing* g_snaps;
// An epoch id packs the count above three bits of slot: count 5 begun by slot 1 gives (5 << 3) | 1
// = 41. Three bits are enough for the eight seats that start allows.
u32 g_epoch, g_episode_count;
// Each pending value has its own flag because its tick may rightly be 0; test the flag, not the
// number.
u8 g_pending_save_valid, g_pending_load_valid, g_pending_resume_valid, g_live_realign_pending;
u32 g_pending_save_tick, g_pending_load_tick, g_pending_resume_pc;
u32 g_auth_snap_through, g_last_good_bb_pc;
u8 g_pin_valid;
u32 g_pin_tick;
u8* g_pin_data;
size_t g_pin_size;
u8 g_agreed_valid;
// While g_agreed_valid is set, the load choice accepts a held tick in
// g_agreed_span_lo..g_agreed_through, both ends included, without asking for alignment or
// confirmation. Raising the watermark to a snapshot sets both ends to that tick, so the range
// shrinks to one.
u32 g_agreed_through, g_agreed_span_lo, g_peer_resolved_through;
u8 g_episode_snap_applied, g_needs_advance, g_empty_span_verify_pending;
u32 g_episode_load_tick;
u64 g_replay_progress_ms, g_stat_replay_ticks, g_stat_replay_ticks_total;
u32 g_rb_rtt_ema_ms;
u8 g_ownership_skip_snap, g_tip_extend_rereplay, g_tip_hold_rereplay_pending, g_tip_hold_block_quiet;
u32 g_tip_hold_rereplay_from;
// A holdoff start of 0 means no holdoff. Otherwise the load choice treats the next 300 ms as held
// off: started at 1000, it still applies at 1299 and is over at 1300. During it the choice is not
// raised and may be lowered to the episode object's resolved tick.
u64 g_tip_hold_quiet_t0_ms, g_post_tip_hold_holdoff_t0_ms;
u8 g_media_kf_episode, g_media_kf_ready;
u32 g_bl_fork_cap, g_accepted_platform_fork;
u32 g_fmv_settle_until, g_fmv_lockstep_until, g_fmv_media_end_sim, g_fmv_dense_through, g_fmv_media_lo,
    g_fmv_media_hi, g_media_crc_peer_match_through;
u8 g_fmv_platform_nondet, g_fmv_desync_unmatched, g_was_in_fmv;
NpRbResimAudit g_resim_audit;
u32 g_tip_dense_fifo[NP_RB_DENSE_CAP];
u32 g_tip_dense_fifo_head, g_tip_dense_fifo_n;
NpRbMediaCrc g_media_crc[NP_RB_MEDIA_CRC];
// The head is the slot after the newest entry, and lookups walk back from it over g_media_crc_n
// entries, so a count of 0 empties the list whatever the array still holds.
u32 g_media_crc_head, g_media_crc_n;
u8 g_log_save_ok, g_log_save_drop, g_log_save_deferred, g_log_save_failed;

// The macro drops the member name, so the table is filled by position: the order of NP_RB_CALLS
// must match the field order of NpRbCalls.
const NpRbCalls k_np_rb_calls = {
#define NP_RB_CALL_REAL(member, function) &function,
    NP_RB_CALLS(NP_RB_CALL_REAL)
#undef NP_RB_CALL_REAL
};
// The table is const but this pointer is not, so the calls can be redirected by aiming it at
// another table. Start creates the snapshot ring through it.
const NpRbCalls* g_np_rb_calls = &k_np_rb_calls;

// The binding holds the address of the host's session pointer, not the session, so a session
// replaced by the host is seen at the next call without a new bind.
SkntSession* rb_session(void) { return g_rb_bound && g_rb_bind.session_slot ? *g_rb_bind.session_slot : nullptr; }
CPUState* rb_cpu(void) { return g_rb_bound && g_rb_bind.cpu_slot ? *g_rb_bind.cpu_slot : nullptr; }
// A result of 0 means either tick 0 or no session; callers that must tell them apart have to check
// rb_session.
u32 rb_sim_tick(void)
{
    SkntSession* s = rb_session();
    return s ? sknt_session_sim_tick(s) : 0;
}

// The two words are written only on success, and only when both sources are bound; on 0 the
// caller's variables keep their values.
int rb_header_words(u32* bios_word, u32* entry_word)
{
    if (!g_rb_bound || !g_rb_bind.bios_checksum || !g_rb_bind.entry_word)
        return 0;
    *bios_word = *g_rb_bind.bios_checksum;
    *entry_word = *g_rb_bind.entry_word;
    return 1;
}

namespace {

// An unsigned decimal number (digits only) inside lo..hi, else the fallback.
u32 setting(const char* text, u32 lo, u32 hi, u32 fallback)
{
    if (!text || !*text)
        return fallback;
    u64 v = 0;
    for (const char* p = text; *p; p++) {
        // The limit is tested before the next digit is added, so v never grows past hi * 10 + 9
        // and a long digit string cannot wrap. With hi = 32, "99999" reaches 99 and is refused at
        // its third digit.
        if (*p < '0' || *p > '9' || v > hi)
            return fallback;
        v = v * 10 + u64(*p - '0');
    }
    // The last digit is checked only here: "40" against 1..32 leaves the loop with v = 40 and
    // yields the fallback.
    return v >= lo && v <= hi ? u32(v) : fallback;
}

} // namespace

// The lower bound of 1 is needed because the load choice computes tick % interval; 0 would divide
// by zero.
u32 snap_interval(void) { return setting(psx_switch_text("PSX_NET_SNAP_INTERVAL"), 1, 32, 16); }
u32 tip_dense_window(void) { return setting(psx_switch_text("PSX_NET_SNAP_DENSE"), 0, 24, 8); }
int fmv_media_kf_enabled(void) { return psx_switch_on("PSX_NET_FMV_MEDIA_KF"); }

// Unset with media key frames on: every second tick.
u32 fmv_snap_interval(void)
{
    const char* text = psx_switch_text("PSX_NET_FMV_SNAP_INTERVAL");
    if (!text)
        return fmv_media_kf_enabled() ? 2 : 4;
    // A text that is set but unusable, such as "20" or an empty one, gives 4 even with media key
    // frames on; the choice between 2 and 4 is made only when the switch is unset.
    return setting(text, 1, 16, 4);
}

// The driver owns the pin buffer, which must come from the malloc family. Freeing a null pointer
// does nothing, so repeated calls are harmless, and the flag falls with the data so that no valid
// pin points at freed memory.
void rb_pin_free(void)
{
    std::free(g_pin_data);
    g_pin_data = nullptr;
    g_pin_size = 0;
    g_pin_valid = 0;
    g_pin_tick = 0;
}

void clear_episode_wire_state(void)
{
    // The per-episode wire records (baseline and post quorums, retransmit timers, the media
    // key frame flags) belong to the episode code; what the driver keeps of them is cleared.
    g_media_kf_episode = 0;
    g_media_kf_ready = 0;
    g_media_kf_host_armed = g_media_kf_sending = 0;
    rb_verify_clear_wire();
    g_last_begin_rexmit_ms = 0;
    g_begin_rexmit_logged = 0;
}

// The binding, the episode object and the ring are not assigned here; shutdown and start handle
// those. The media key frame flags are left to clear_episode_wire_state, which is why both callers
// in this file run the two together.
void rb_reset_state(void)
{
    g_epoch = g_episode_count = 0;
    g_pending_save_valid = g_pending_load_valid = g_pending_resume_valid = g_live_realign_pending = 0;
    g_pending_save_tick = g_pending_load_tick = g_pending_resume_pc = 0;
    g_auth_snap_through = g_last_good_bb_pc = 0;
    rb_pin_free();
    g_agreed_valid = 0;
    g_agreed_through = g_agreed_span_lo = g_peer_resolved_through = 0;
    g_episode_snap_applied = g_needs_advance = g_empty_span_verify_pending = 0;
    g_episode_load_tick = 0;
    g_replay_progress_ms = g_stat_replay_ticks = g_stat_replay_ticks_total = 0;
    g_rb_rtt_ema_ms = 0;
    g_ownership_skip_snap = g_tip_extend_rereplay = g_tip_hold_rereplay_pending = g_tip_hold_block_quiet = 0;
    g_tip_hold_rereplay_from = 0;
    g_tip_hold_quiet_t0_ms = g_post_tip_hold_holdoff_t0_ms = 0;
    g_bl_fork_cap = g_accepted_platform_fork = 0;
    g_fmv_settle_until = g_fmv_lockstep_until = g_fmv_media_end_sim = g_fmv_dense_through = 0;
    g_fmv_media_lo = g_fmv_media_hi = g_media_crc_peer_match_through = 0;
    g_fmv_platform_nondet = g_fmv_desync_unmatched = g_was_in_fmv = 0;
    g_resim_audit = NpRbResimAudit{};
    std::memset(g_tip_dense_fifo, 0, sizeof g_tip_dense_fifo);
    g_tip_dense_fifo_head = g_tip_dense_fifo_n = 0;
    std::memset(g_media_crc, 0, sizeof g_media_crc);
    g_media_crc_head = g_media_crc_n = 0;
    g_log_save_ok = g_log_save_drop = g_log_save_deferred = g_log_save_failed = 0;
    // Forgets the values already logged, so a new run prints its load choice lines again.
    rb_choose_reset_logs();
    rb_verify_reset_state();
    np_rb_episode_reset();
    np_rb_tip_reset();
    np_rb_fmv_reset();
    np_rb_chain_reset();
}

namespace {

int host_promote_from_session(int slot, u32 tick, SkntInputFrame* out)
{
    SkntSession* s = rb_session();
    if (slot < 0 || !s || !g_rb_bind.input_history)
        return 0;
    // The session is indexed by wire tick and the history by simulation tick. The lookup uses the
    // converted tick, while the frame below is stored under the original one.
    const u32 wire = np_sched_wire_for_sim(tick);
    const int local = g_rb_bind.local_slot && slot == *g_rb_bind.local_slot;
    SkntInput in{};
    const int got = local ? sknt_session_peek_input(s, slot, wire, &in) : sknt_session_peek_remote_input(s, slot, wire, &in);
    if (!got || !in.valid || in.length < 8)
        return 0;
    PsxNetPad pad{};
    // The low byte comes first: payload bytes 0x34, 0x12 give buttons 0x1234.
    pad.buttons = u16(in.payload[0] | in.payload[1] << 8);
    pad.lx = in.payload[2];
    pad.ly = in.payload[3];
    pad.rx = in.payload[4];
    pad.ry = in.payload[5];
    // A pad type above 3 becomes 0, so an unknown value from the wire does not enter the history.
    pad.type = in.payload[6] > 3 ? 0 : in.payload[6];
    pad.valid = 1;
    SkntInputFrame frame{};
    netplay_ih_pad_to_frame(&pad, tick, 0, &frame);
    if (!sknt_ih_promote(g_rb_bind.input_history, slot, &frame))
        return 0;
    // The output is written only after the history has accepted the frame; a null out is allowed
    // when only the promotion is wanted.
    if (out)
        *out = frame;
    return 1;
}

int host_save_state(void*, uint32_t tick)
{
    CPUState* cpu = rb_cpu();
    u32 bios = 0, entry = 0;
    if (!g_snaps || !cpu || !rb_header_words(&bios, &entry))
        return -1;
    const u32 pc = pick_snap_resume_pc(cpu, 0);
    if (!pc)
        return -1;
    // The resume address is put into a copy, so taking a snapshot leaves the live CPU's pc
    // untouched.
    CPUState copy = *cpu;
    copy.pc = pc;
    return netplay_snap_ring_save(g_snaps, tick, &copy, bios, entry) ? 0 : -1;
}

// Success here means the request was recorded, not that the state has been restored. A second
// request before the first is served replaces its tick; psx_netplay_rb_load_pending reports the
// wait.
int host_load_state(void*, uint32_t tick)
{
    g_pending_load_tick = tick;
    g_pending_load_valid = 1;
    return 0;
}

int host_advance_sim(void*) { return 0; }

// Without a CPU the digest is 0, which a caller cannot tell from a real digest of 0.
uint32_t host_state_digest(void*)
{
    CPUState* cpu = rb_cpu();
    return cpu ? netplay_core_digest(cpu) : 0;
}

int host_hash_confirm_through(void*, uint32_t tick)
{
    return g_rb_bound && g_rb_bind.hash_confirm && sknt_hc_confirm_through(g_rb_bind.hash_confirm, tick);
}

int host_get_input_row(void*, uint32_t seat, uint32_t tick, SkntInputFrame* out)
{
    SkntInputHistory* h = g_rb_bound ? g_rb_bind.input_history : nullptr;
    if (!out || !h)
        return 0;
    const int slot = int(seat);
    // The order sets the priority: the session's input first, then the row already in the history,
    // and an invented idle row only when neither exists. Inventing earlier would hide a real
    // input.
    return host_promote_from_session(slot, tick, out) || sknt_ih_get(h, slot, tick, out) ||
           sknt_ih_invent_idle(h, slot, tick, out);
}

// Called with the policy's user pointer, which the driver leaves null: no answer here.
int host_hash_confirm_promote(void* tick_ptr, const SkntContractFrame*)
{
    const u32* tick = static_cast<const u32*>(tick_ptr);
    return tick && g_rb_bound && g_rb_bind.hash_confirm && sknt_hc_confirm_through(g_rb_bind.hash_confirm, *tick);
}

void vram_tracking_off(void)
{
    gpu_vram_dirty_set_tracking(0);
    boot_state_vram_mirror_reset();
}

} // namespace

// Exposed for the driver's tests through the callback table the episode object keeps.
int np_rb_host_promote_from_session(int slot, u32 tick, SkntInputFrame* out)
{
    return host_promote_from_session(slot, tick, out);
}

void psx_netplay_rb_bind(const PsxNetplayRbBinding* binding)
{
    // The structure is copied, but the pointers inside it still refer to the host's variables,
    // which must outlive the binding. A null binding clears them all and marks the driver unbound.
    g_rb_bind = binding ? *binding : PsxNetplayRbBinding{};
    g_rb_bound = binding != nullptr;
}

void psx_netplay_rb_shutdown(void)
{
    // The episode object goes before the ring because its save callback writes into g_snaps. Both
    // pointers are nulled, so a second shutdown destroys nothing twice.
    if (g_rb)
        sknt_rb_destroy(g_rb);
    g_rb = nullptr;
    if (g_snaps)
        rbe_snap_ring_destroy(g_snaps);
    g_snaps = nullptr;
    psx_irq_clear_resume_latches();
    rb_reset_state();
    clear_episode_wire_state();
    vram_tracking_off();
}

void psx_netplay_rb_start(void)
{
    if (!g_rb_bound || !g_rb_bind.session_slot) {
        psx_netplay_rb_shutdown();
        return;
    }
    SkntSession* session = *g_rb_bind.session_slot;
    // A restart always begins from an empty driver; with a null session it also ends here, shut
    // down.
    psx_netplay_rb_shutdown();
    if (!session)
        return;

    psx_irq_clear_resume_latches();
    gpu_vram_dirty_set_tracking(1);
    boot_state_vram_mirror_reset();

    g_snaps = g_np_rb_calls->rbe_snap_ring_create(NP_RB_RING_DEPTH);
    g_tip_dense_fifo_head = g_tip_dense_fifo_n = 0;
    if (!g_snaps) {
        std::fputs("corvane: rb snap ring create FAILED — rewind disabled\n", stderr);
        vram_tracking_off();
        return;
    }

    SkntRollbackConfig cfg{};
    cfg.local_seat = g_rb_bind.local_slot ? u32(*g_rb_bind.local_slot) : 0;
    // A bound delay below 1 becomes 0, and an unbound one counts as 2.
    cfg.input_delay = g_rb_bind.input_delay ? (*g_rb_bind.input_delay < 1 ? 0 : u32(*g_rb_bind.input_delay)) : 2;
    cfg.seal_capacity = 0;
    const int seats = g_rb_bind.seat_count ? *g_rb_bind.seat_count : 2;
    // The seat count is held to 2..8: 1 becomes 2 and 12 becomes 8.
    cfg.seats = seats < 3 ? 2 : seats > 8 ? 8 : u32(seats);
    cfg.tip_runway = 24;
    // No slack: rows sealed past the live tick are invented before their inputs are produced, and
    // a hold that commits through them plays the invented inputs for good (the library's default
    // of 2 for a runway made both machines agree on inputs neither player gave).
    cfg.tip_seal_slack = 0xFFFFFFFFu;
    cfg.light_tip_depth = 24;
    cfg.expected_peers = 0;

    SkntRollbackCallbacks cb{};
    cb.user = nullptr;
    cb.save_state = host_save_state;
    cb.load_state = host_load_state;
    cb.advance_sim = host_advance_sim;
    cb.state_digest = host_state_digest;
    cb.hash_confirm_through = host_hash_confirm_through;
    cb.get_input_row = host_get_input_row;
    cb.policy = SkntStickPolicy{};
    cb.policy.hook5 = host_hash_confirm_promote;
    g_rb = sknt_rb_create(&cfg, &cb);
    if (!g_rb) {
        std::fputs("corvane: rb session create FAILED\n", stderr);
        rbe_snap_ring_destroy(g_snaps);
        g_snaps = nullptr;
        return;
    }
    rb_reset_state();
    clear_episode_wire_state();
    std::fprintf(stderr, "corvane: rb snap ring ready depth=%u snap_interval=%u tip_dense=%u\n",
                 rbe_snap_ring_depth(g_snaps), snap_interval(), tip_dense_window());
}

// Lighter than shutdown: the episode object and the ring stay allocated, and the epoch counters
// and agreed watermark are not assigned here. Pending loads and saves, the pin, movie state and
// wire records are dropped.
void psx_netplay_rb_cold_reset(void)
{
    g_tip_dense_fifo_head = g_tip_dense_fifo_n = 0;
    clear_episode_wire_state();
    rb_pin_free();
    g_stat_replay_ticks = g_stat_replay_ticks_total = 0;
    g_pending_save_valid = g_pending_load_valid = g_pending_resume_valid = g_live_realign_pending = 0;
    g_pending_save_tick = g_pending_load_tick = g_pending_resume_pc = 0;
    g_fmv_settle_until = g_fmv_lockstep_until = g_fmv_media_end_sim = g_fmv_dense_through = 0;
    g_fmv_media_lo = g_fmv_media_hi = g_media_crc_peer_match_through = 0;
    g_fmv_platform_nondet = g_fmv_desync_unmatched = g_was_in_fmv = 0;
    np_rb_fmv_reset();
    g_media_crc_head = g_media_crc_n = 0;
    g_accepted_platform_fork = 0;
    g_last_good_bb_pc = 0;
    rb_baseline_clear_stash();
    rb_boot_dig0_reset();
    // A deferred join or an unsent refusal names ticks from before the reset, so neither may be
    // acted on afterwards.
    g_join_valid = 0;
    g_follow_nack_pending = 0;
}

int psx_netplay_rb_active(void) { return sknt_rb_is_active(g_rb); }
int psx_netplay_rb_is_resimulating(void) { return sknt_rb_is_resimulating(g_rb); }
int psx_netplay_rb_tip_holding(void) { return sknt_rb_is_tip_holding(g_rb); }
u32 psx_netplay_rb_phase(void) { return sknt_rb_get_phase(g_rb); }
u32 psx_netplay_rb_episode_target(void) { return sknt_rb_is_active(g_rb) ? sknt_rb_get_target_tick(g_rb) : 0; }
u32 psx_netplay_rb_tip_runway(void) { return sknt_rb_get_tip_runway(g_rb); }
u32 psx_netplay_rb_tip_hold_invent_slack(void)
{
    // While a replay of the held tip is pending the slack reads as 0, whatever the episode object
    // is configured with.
    return g_tip_hold_rereplay_pending ? 0 : sknt_rb_get_tip_seal_slack(g_rb);
}
int psx_netplay_rb_tip_hold_rereplay_pending(void) { return g_tip_hold_rereplay_pending; }
u32 psx_netplay_rb_tip_hold_rereplay_from(void) { return g_tip_hold_rereplay_pending ? g_tip_hold_rereplay_from : 0; }
// Ignored outside a tip hold. Switching the block on restarts the quiet clock; switching it off
// leaves the clock alone, so quiet time counts from the last block.
void psx_netplay_rb_tip_hold_block_quiet(int on)
{
    if (!sknt_rb_is_tip_holding(g_rb))
        return;
    g_tip_hold_block_quiet = on ? 1 : 0;
    if (on)
        g_tip_hold_quiet_t0_ms = psx_host_mono_ms();
}
int psx_netplay_rb_load_pending(void) { return g_pending_resume_valid || g_pending_load_valid || g_live_realign_pending; }
u32 psx_netplay_rb_baseline_fork_cap(void) { return g_bl_fork_cap; }
u32 psx_netplay_rb_episode_count(void) { return g_episode_count; }
// Reading empties the counter, so each tick is handed out once and two readers would split the
// count. The running total is separate and unaffected.
u64 psx_netplay_rb_take_replay_ticks(void)
{
    const u64 n = g_stat_replay_ticks;
    g_stat_replay_ticks = 0;
    return n;
}
u64 psx_netplay_rb_replay_ticks_total(void) { return g_stat_replay_ticks_total; }
u32 psx_netplay_rb_rtt_estimate_ms(void) { return g_rb_rtt_ema_ms; }
u32 psx_netplay_rb_snap_count(void) { return rbe_snap_ring_count(g_snaps); }
u32 psx_netplay_rb_sticky_bb_pc(void) { return g_last_good_bb_pc; }
int psx_netplay_rb_top_level_resume_active(void) { return psx_scheduler_top_level_resume_active(); }
