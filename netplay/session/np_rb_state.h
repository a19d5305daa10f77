// The rollback driver's file-level state, shared by its files (np_rb_*.cpp) and read by their
// tests: the binding, the episode object and the snapshot ring, the pending save, load and
// resume, the pinned baseline, the agreed watermark, the dense-window queue, the media
// checksum ring and the movie and episode flags the snapshot rules read. Every variable is
// reset by start and shutdown. Ticks are u32 session ticks; ms values are u64 readings of
// psx_host_mono_ms; flags hold 0 or 1.
#pragma once

#include "netplay/lib/rbe_snap_ring.h"
#include "netplay/lib/sknt_rollback.h"
#include "netplay/session/netplay_rb.h"

#include <cstddef>

extern PsxNetplayRbBinding g_rb_bind;
extern u8 g_rb_bound;

extern SkntRollback* g_rb;
extern RbeSnapRing* g_snaps;
extern u32 g_epoch, g_episode_count;
extern u8 g_pending_save_valid, g_pending_load_valid, g_pending_resume_valid, g_live_realign_pending;
extern u32 g_pending_save_tick, g_pending_load_tick, g_pending_resume_pc;
extern u32 g_auth_snap_through, g_last_good_bb_pc;
extern u8 g_pin_valid;
extern u32 g_pin_tick;
extern u8* g_pin_data;
extern size_t g_pin_size;
extern u8 g_agreed_valid;
extern u32 g_agreed_through, g_agreed_span_lo, g_peer_resolved_through;
extern u8 g_episode_snap_applied, g_needs_advance, g_empty_span_verify_pending;
extern u32 g_episode_load_tick;
extern u64 g_replay_progress_ms, g_stat_replay_ticks, g_stat_replay_ticks_total;
extern u32 g_rb_rtt_ema_ms;

// Episode, tip-hold and ownership flags the snapshot and load rules read (set by the episode
// code): the ownership skip, the tip-extend re-replay, the tip-hold re-replay and its start,
// the quiet block, the media key frame episode and its readiness, the baseline fork cap, the
// post-tip-hold holdoff start, the accepted platform fork.
extern u8 g_ownership_skip_snap, g_tip_extend_rereplay, g_tip_hold_rereplay_pending, g_tip_hold_block_quiet;
extern u32 g_tip_hold_rereplay_from;
extern u64 g_tip_hold_quiet_t0_ms, g_post_tip_hold_holdoff_t0_ms;
extern u8 g_media_kf_episode, g_media_kf_ready;
extern u32 g_bl_fork_cap, g_accepted_platform_fork;

// The movie windows (the media deferral code moves them).
extern u32 g_fmv_settle_until, g_fmv_lockstep_until, g_fmv_media_end_sim, g_fmv_dense_through, g_fmv_media_lo,
    g_fmv_media_hi, g_media_crc_peer_match_through;
extern u8 g_fmv_platform_nondet, g_fmv_desync_unmatched, g_was_in_fmv;

// The resimulation audit: the tick and core digest recorded when a replayed tick finished.
struct NpRbResimAudit {
    u8 valid;
    u32 tick, core;
};
extern NpRbResimAudit g_resim_audit;

// The dense-window queue (oldest first) and the media checksum ring.
enum { NP_RB_DENSE_CAP = 24, NP_RB_MEDIA_CRC = 32, NP_RB_RING_DEPTH = 40 };
extern u32 g_tip_dense_fifo[NP_RB_DENSE_CAP];
extern u32 g_tip_dense_fifo_head, g_tip_dense_fifo_n;
struct NpRbMediaCrc {
    u32 tick, size, checksum;
};
extern NpRbMediaCrc g_media_crc[NP_RB_MEDIA_CRC];
extern u32 g_media_crc_head, g_media_crc_n;

// Once-per-match and once-until-success log latches.
extern u8 g_log_save_ok, g_log_save_drop, g_log_save_deferred, g_log_save_failed;

// The episode steps the driver's files call: end the episode at once (reason text); end it
// and realign both machines; the baseline exchange's step after a load; the agreed watermark
// advanced from live confirmations, announced at a tick, and whether the peer's resolved tick
// blocks a load tick.
void abort_episode(const char* reason);
void abort_episode_realign(const char* reason);
void maybe_send_baseline(void);
void advance_agreed_watermark_from_hc(void);
void advertise_agreed_resolved(u32 tick);
int peer_resolved_gate_blocks(u32 tick);

// Internal rules shared between the driver's files.
SkntSession* rb_session(void); // null unless bound with a session
CPUState* rb_cpu(void);        // null unless bound with a CPU record
int rb_header_words(u32* bios_word, u32* entry_word);
u32 rb_sim_tick(void); // the session's tick, 0 without one
u32 snap_interval(void);
u32 tip_dense_window(void);
u32 fmv_snap_interval(void);
int fmv_media_kf_enabled(void);
int rb_fmv_media_active(void);
u32 rb_title_remap(u32 pc);
int rb_resume_pc_ok(u32 pc);
void note_good_bb_pc(u32 pc);
u32 pick_snap_resume_pc(CPUState* cpu, u32 hint);
void tip_dense_push(u32 tick);
void rb_pin_free(void);
void rb_resync_after_load(CPUState* cpu);
void try_apply_pending_load(CPUState* cpu);
void pin_baseline_from_ring(u32 tick);
int pin_baseline_from_cpu(u32 tick);
int choose_load_tick_inner(u32 mismatch, u32* out_load);
void heal_agreed_watermark_if_aged_out(void);
void raise_agreed_to_newest_interval_snap(u32 oldest, u32 newest, u32 interval, const char* reason, u32 hc_tick);
void clear_episode_wire_state(void);
void rb_reset_state(void); // every variable above to its initial value, the pin freed
void rb_choose_reset_logs(void);
int choose_load_fork_cap_heal_bypass(u32 mismatch, u32* out_load);
// A load above a peer's refusal floor that the digest window proves both machines share.
int choose_load_confirmed_above(u32 mismatch, u32 floor, u32* out_load);
// 1 while the input history still holds the first tick a replay from load runs (the session
// at sim): a tick it no longer holds has lost its committed inputs, and replaying it would
// invent them.
int rb_replay_inputs_held(u32 load, u32 sim);
// The post-movie heal's request and its key frame (the media deferral code sets them).
extern u8 g_post_fmv_heal_requested, g_post_fmv_heal_kf;
// The promotion of a confirmed wire input into the history (the input-row callback's first try).
int np_rb_host_promote_from_session(int slot, u32 tick, SkntInputFrame* out);
