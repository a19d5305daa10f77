// The rollback driver's movie phases (np_rb_fmv.cpp) and media key frames (np_rb_fmv_kf.cpp):
// the windows around movie media (settle, lockstep with its unlock grace, the desync hold when
// the cores never confirm equal again), the post-movie heal and its sticky window, the
// platform-nondeterminism state and its fork acceptance, and the key frame an episode loads
// instead of its own snapshot. The windows and flags shared with the snapshot and episode code
// are in np_rb_state.h; these are the rest. Ticks are u32 session ticks; all 0 after start,
// shutdown and cold reset (np_rb_fmv_reset). Main thread only.
#pragma once

#include "netplay/session/np_rb_state.h"

extern u32 g_fmv_confirm_seen, g_fmv_core_match_streak, g_fmv_unmatched_desync_arm_sim;
extern u8 g_fmv_lockstep_released;
// The sticky heal window after a post-movie fork and its fork tick; repeated heals at one fork
// (counted by the episode's begin).
extern u32 g_post_fmv_heal_sticky_until, g_post_fmv_heal_fork_tick, g_post_fmv_heal_loop_fork,
    g_post_fmv_heal_loop_count;
// The tick whose live state serves as the pin while the platform is non-deterministic, and the
// key frame stream's next look and stale-fork count.
extern u32 g_post_fmv_platform_keep_tick, g_platform_kf_next_sim, g_platform_kf_stream_count;
// The host's key frame probe was sent / its transfer runs.
extern u8 g_media_kf_host_armed, g_media_kf_sending;

// The window update, run by every query that says so.
void rb_fmv_tick_settle(void);
int rb_in_fmv_defer_rewind_window(void);
int rb_in_fmv_lockstep_window(void);
void rb_clear_fmv_desync_hold(const char* reason);
int rb_post_fmv_heal_eligible(void);
int rb_fmv_tick_unsafe_for_episode(u32 tick);
void rb_post_fmv_platform_nondet_enter(u32 tip, u32 fork, u32 live, const char* reason);
void rb_post_fmv_platform_accept(u32 through, u32 fork, const char* reason);
int rb_media_kf_enabled(void);
// The last tick of the recorded movie media range with its settle tail (media low up to it);
// 0 while no media high or end tick is recorded.
u32 rb_fmv_media_settle_end(void);

// The ring's snapshot of tick made the pin and stored again, the key frame ready; 0 when the
// ring lacks the tick or memory runs out.
int rb_media_kf_seal_local(u32 tick);
// The pump's host side: probe the peers for the load tick's snapshot, send it when one lacks it.
void rb_media_kf_host_drive(void);
// The pump's post-movie key frame stream: while the platform is held non-deterministic (or the
// desync hold runs), the host begins a key frame episode at the persisting fork every 16 ticks;
// the seventh stale fork in a row accepts the platform tip instead.
void rb_platform_kf_stream_step(void);

// Shared with the snapshot and load code: the pin replaced by a malloc'd buffer it then owns;
// the ring's snapshot of tick noted in the media checksum ring.
void pin_replace(u32 tick, u8* data, size_t size);
void media_crc_note(u32 tick);

// An episode's movie rules as its leader begins it or a follower takes it (np_rb_fmv_begin.cpp).
// The begin's refusals inside the lockstep window or movie media, and of a span through media
// (1: refused, logged once per sim); the post-movie heal turning the episode into an apply-only
// one (1 with target = load; -1 when a heal loop storm refuses the begin; 0 when no heal is
// asked or eligible); the media key frame marking after the episode object began it.
int rb_begin_movie_refused(u32 mismatch, u32 sim);
int rb_begin_span_refused(u32 mismatch, u32 load, u32 sim);
int rb_begin_post_fmv_heal(u32 mismatch, u32 load, u32* target);
void rb_begin_mark_media_kf(u32 mismatch, u32 load, int heal_set);
// The follower's: whether a key frame is wanted (the leader asked, flag bit 2, or the movie state
// wants one) and may be had (key frames enabled); the refusals (1: refused and logged, the caller
// sends the refusal); whether a load past the frontier is allowed for the key frame; the marking.
int rb_follow_media_kf_wanted(u32 mismatch, u32 load, u8 flags);
int rb_follow_movie_refused(u32 epoch, u32 mismatch, u32 load, u8 flags);
int rb_follow_media_past_frontier_ok(u32 mismatch, u32 load, u8 flags);
void rb_follow_mark_media_kf(u32 mismatch, u32 load, u32 target, u8 flags, int wanted);
void np_rb_fmv_begin_reset(void);

// Every variable above (and the files' log latches) to its initial value.
void np_rb_fmv_reset(void);
void np_rb_fmv_kf_reset(void);
