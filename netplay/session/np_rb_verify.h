// The rollback driver's proof and settlement of an episode: the baseline exchange (every seat
// shows the digests of the state it reloaded, then the ready handshake), the replay of the
// sealed span one guest frame per tick, the post-replay digest exchange of Verify, and the
// resolution bookkeeping (peer frontiers, the agreed watermark and its advertisement, the gate
// that keeps a begin off ticks the peer has not settled). Also the admission barrier and the
// frame finish of a replay, its audit lines and stall watchdog, the screening of peer commits
// and the boot digest gate. The pump and the episode start call the intake and step functions
// below. Main thread only; ticks are u32 session ticks, times psx_host_mono_ms readings.
#pragma once

#include "netplay/session/np_rb_state.h"

// Baseline exchange state (per episode; cleared by clear_episode_wire_state and by entering
// phase 2).
extern u8 g_local_baseline_sent, g_local_baseline_ready_sent;
extern u32 g_local_baseline_digest, g_local_baseline_av, g_local_baseline_aux;
extern SkntRollbackQuorum g_bl_q;
extern u8 g_peer_baseline_ok, g_peer_baseline_ready, g_episode_baseline_matched;
extern u32 g_peer_baseline_digest, g_peer_baseline_av, g_peer_baseline_aux;
extern u64 g_baseline_handshake_ms, g_last_baseline_burst_ms, g_last_seal_rexmit_ms;
// When the episode entered phase 2 (0: not in it), for the wait on the peers' baselines.
extern u64 g_baseline_wait_ms;
// Baselines that came before their episode, one per seat.
struct NpRbStashBaseline {
    u32 valid, epoch, load_tick, core, ready, av, ext;
};
extern NpRbStashBaseline g_stash_bl_seat[8];
extern u8 g_stash_bl_logged;

// Post-replay exchange.
extern SkntRollbackQuorum g_post_q;
extern u8 g_local_post_sent, g_peer_post_ok, g_post_rexmit_logged;
extern u32 g_post_target, g_post_digest, g_post_av, g_peer_post_digest, g_peer_post_av;
extern u64 g_verify_wait_ms;

// Resolution (the watermark itself and g_peer_resolved_through live in np_rb_state.h); these
// live across episodes.
extern u32 g_peer_frontier[16];
extern u64 g_peer_resolved_wait_t0_ms, g_peer_resolved_hb_last_ms;
extern u8 g_peer_resolved_gate_expired, g_past_frontier_sticky;
extern u32 g_local_advertised_through;

// The boot digest gate (start, shutdown and cold reset clear it): the tick-0 core digests,
// the resend clock, the mismatch start and the pair last seen differing, two log latches.
extern u8 g_boot_dig0_synced;
struct NpRbBootGate {
    u8 local_valid, peer_valid;
    u32 local, peer;
    u64 last_rexmit_ms, mismatch_since_ms;
    u32 mismatch_local, mismatch_peer;
    u8 wait_logged, mismatch_logged;
};
extern NpRbBootGate g_boot_dig0;
// The prime tick of a re-replay: peer commits after it wait for the local digest (0: none).
extern u32 g_tip_extend_prime_tick;

// Resets: every variable above (start, shutdown), the per-episode ones (the episode's wire
// state), and each file's part of them (the stashes and the boot gate also at cold reset).
void rb_verify_reset_state(void);
void rb_verify_clear_wire(void);
void rb_baseline_clear_wire(void);
void rb_baseline_clear_stash(void);
void rb_verify_clear_latches(void);
void rb_resolve_reset(void);
void rb_admit_reset(void);
void rb_boot_dig0_reset(void);

// Baseline exchange. maybe_send_baseline is declared in netplay_rb_sync.h.
void enter_awaiting_baseline(void);
void apply_stashed_baseline(void);
void send_baseline_burst(int ready, int burst, int rexmit);
// The quorum's view of the peers' digests (against the local ones once sent) into
// g_peer_baseline_digest, _av and _aux.
void read_peer_baseline_view(void);
void accept_peer_baseline(int seat, u32 epoch, u32 load, u32 core, int ready, u32 av, u32 ext);
// One received RB_BASELINE: accepted when its epoch is the active episode's, else stashed
// under its seat (the mask's only seat for a sender outside it; dropped with several).
void intake_peer_baseline(int sender_slot, u32 epoch, u32 load, u32 core, int ready, u32 av, u32 ext);

// Replay and Verify.
void maybe_enter_replay(void);
// Phase 2 past the ready budget while the ready handshake cannot run (a peer's baseline still
// missing, or this machine's load not applied): abort and realign. 1 when it aborted.
int baseline_wait_step(void);
int rb_arm_rows_ready(u32 tick);
void arm_replay_tick(u32 tick);
void enter_verify_at_tip(u32 tip);
void clear_post_handshake(void);
// One received RB_POST.
void intake_peer_post(int sender_slot, u32 epoch, u32 tip, u32 core, u32 av, u32 flag);
// The pump's Replay step (the baseline burst repeat and the stall abort) and Verify wait (1:
// the pump stops here).
void replay_phase_step(void);
int verify_wait_step(void);
// The verified tip: held, committed to live play, or chained into the next span (np_rb_chain.cpp).
void ownership_on_post_match(u32 tip);

// Resolution. advance_agreed_watermark_from_hc, advertise_agreed_resolved and
// peer_resolved_gate_blocks are declared in netplay_rb_sync.h.
void apply_peer_resolved(u32 sender_slot, u32 tick);
void resolved_heartbeat_step(void);
int post_tip_hold_holdoff_active(void);
u32 hc_provable_through(void);

// Replay audit lines and the CPU digest split.
void log_resim_tick_audit(u32 tick, const char* name);
void log_cpu_digest_split(const CPUState* cpu, const char* name);

