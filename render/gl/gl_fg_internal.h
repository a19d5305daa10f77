// What the frame-generation files of render/gl share: the switches, the schedule state of the
// render thread, the frame lists, the controllers, and the render thread's hooks (capture of
// replayed commands, the real-frame step at a present, the tick). Only render/gl files and the
// renderer's tests include this.
#pragma once

#include <atomic>
#include <vector>

#include "render/gl/gl_frame_gen.h"
#include "render/gl/gl_procs.h"
#include "render/pipeline/fg_frames.h"
#include "render/pipeline/fg_schedule.h"

struct RtRecord;

// Switches (emulation thread writes, both read).
extern std::atomic<u32> s_fg_on;
extern int s_fg_force;
extern int s_fg_reproject;

// The frame lists the replay captures into.
extern FgFrames s_fg_frames;
extern FgCamFit s_fg_fit;

// Controllers: each initialised on first use (the breaker again whenever the method changed).
extern FgBreaker s_fg_brk;
extern int s_fg_brk_init;
extern FgCostModel s_fg_cost;
extern u8 s_fg_cost_init;
extern FgCeiling s_fg_ceil;
extern u8 s_fg_ceil_init;
extern FgPaceMonitor s_fg_pace;

// Schedule of the render thread.
extern u8 s_fg_pending;
extern int s_fg_n, s_fg_k, s_fg_last_n, s_fg_last_slots, s_fg_vblanks;
extern u64 s_fg_t0, s_fg_flip_ns, s_fg_step_ns, s_fg_due, s_fg_last_gen_ns;
extern u64 s_fg_bp_seen, s_fg_bp_ns_seen;
extern double s_fg_fit_s, s_fg_real_ema, s_fg_real_gpu_ema, s_fg_last_match_ms;
extern double s_fg_swap_ema; // the swap's smoothed time (gl_swap.cpp)
extern std::atomic<int> s_fg_flip_vb, s_fg_late;
extern std::atomic<double> s_fg_guest_hz, s_fg_refresh_hz, s_fg_cost_ema_pub;
extern std::atomic<u64> s_fg_hold_until;
extern std::atomic<const char*> s_fg_hold_reason;
extern const char* s_fg_hold_why;
extern const char* s_fg_reject_why;
extern int s_fg_broken; // the context was borrowed away (gl_banks.cpp and the borrow guard)

// Status counters.
extern std::atomic<u64> s_fg_generated, s_fg_real_presents;
extern u64 s_fg_dups, s_fg_flushed, s_fg_skipped_plan, s_fg_ignored_late, s_fg_ignored_bp;
extern u32 s_fg_trip_late, s_fg_trip_bp;
extern int s_fg_trip_behind;
extern u64 s_fg_rejected, s_fg_np_brk, s_fg_np_stale, s_fg_np_held, s_fg_np_room;
extern u64 s_fg_end_ahead, s_fg_end_bp, s_fg_end_phase;
extern std::atomic<u32> s_fg_gen_cost_seq;
extern u64 s_fg_gen_cost_ns, s_fg_gen_measured;
extern double s_fg_gen_gpu_ms, s_fg_gen_cpu_ms;

// The guest rate the controllers use: the configured one when above 1, else 59.94.
double fg_guest_hz(void);
// Seconds of the render thread's clock.
double fg_now_s(u64 now_ns);
// Trips the breaker (for the current method) and the ceiling with the current plan size;
// "guest late" counts as late, anything else as backed up. Returns the breaker's result.
double fg_trip(const char* reason);
// Initialises the cost model and the ceiling when not yet done (fg_cost_ceiling_ready), and
// the breaker for the current method (render thread only).
void fg_cost_ceiling_ready(void);
void fg_controllers_ready(void);
// Forgets every captured frame (switching, method change).
void fg_history_reset(void);

// Render thread: every replayed command before it executes.
void fg_capture_record(const RtRecord* rec, const void* payload);
// Render thread: the real-frame step of a replayed present (command 31 or 32 with its argument
// words); stale when the replay is about to drop it. 1 when the present must be dropped (a
// duplicate while a plan is pending), 2 when it must be drawn into the kept real frame and
// the plan begun (fg_plan_begin), else 0.
int fg_real_frame(int id, const u32* args, int stale, u64 now_ns);
// The same with the ring's readings given (tests): frames ahead is not read here.
int fg_real_frame_with(int id, const u32* args, int stale, u64 now_ns, u64 backpressure, u64 ring_wait_ns);
// The ring's tick: shows the planned frames and finally the held real frame; the next due
// time, 0 for none.
u64 fg_tick(void* user, u64 now_ns);
// The same with the ring's readings given (tests).
u64 fg_tick_with(u64 now_ns, int ahead, u64 backpressure);
// Shows the held real frame now and ends the plan.
void fg_present_real(void);

// Surfaces (gl_fg_surfaces.cpp): the scaled and native-wide generation surfaces with the
// scale (and wide width) they were made at, the kept real frame at the window size.
extern GLuint s_fg_hr_fbo, s_fg_hr_tex, s_fg_hr_rb;
extern int s_fg_hr_S;
extern GLuint s_fg_w_fbo, s_fg_w_tex, s_fg_w_rb;
extern int s_fg_w_S, s_fg_w_w;
extern GLuint s_fg_real_fbo, s_fg_real_tex;
extern int s_fg_real_w, s_fg_real_h, s_fg_real_kept;
extern int s_fg_reprojected_now;
// 1 when the generation surfaces exist at the current scale (and the wide one at the current
// wide width when asked); made anew, and cleared, when either changed. 0 on failure.
int fg_surfaces_ensure(int want_wide);
// Clears a new surface; the next 2 cost samples are cold.
void fg_surface_warm(GLuint fbo);
void fg_surfaces_free(void);
// A colour copy of w x h from (sx, sy) of src to (dx, dy) of dst, nearest, scissor off; both
// framebuffers unbound afterwards.
void fg_blit2(GLuint src_fbo, GLuint dst_fbo, int sx, int sy, int dx, int dy, int w, int h);
// Makes a list's render-state snapshot the live state and clears the per-triangle extras.
void fg_state_apply(const int32_t state[FG_STATE_WORDS], int wide_current);
// The generated picture of the layer into the window with the presentation fit.
void fg_compose(const FgFrameList* layer, GLuint wide_fbo, GLuint wide_tex, int aa, int force_4_3);
// The kept real frame at w x h (made again when the size changed); 0 when it cannot be had.
int fg_real_ensure(int w, int h);
// While set, framebuffer 0 is the kept real frame and a swap only marks it kept.
extern int s_fg_capture_real;
// Draws one generated frame at the phase into the window (not swapped); 0 when skipped.
int fg_draw_generated(double phase);
extern int s_fg_src_older; // the older list of the plan is the source
extern u8 s_fg_drawing;
// After a real frame's present was drawn (planned or not): under depth reprojection its
// picture is captured, so the next pair has the older frame's picture as its previous image.
void fg_real_frame_shown(void);
// Starts the plan of a real frame whose present was just drawn into the kept real frame.
void fg_plan_begin(u64 now_ns);
// Keeps a copy of the held present's payload: its generated frames show its overlays.
void fg_keep_real_payload(const void* payload, u32 bytes);
// The context went away: every surface and query name is forgotten.
void fg_gl_forget(void);
void fg_cost_queries_forget(void);
// Replay (gl_fg_replay.cpp): the source list's vertex marks from the fit, the margins the
// placement leaves per view (four floats each).
extern std::vector<FgVertexMark> s_fg_verts;
extern float s_fg_margin[16];
// Set around a replay that follows a successful reprojection: only moving objects and matched
// HUD elements are drawn.
extern int s_fg_replay_objects_only;
// Set by the caller while the target already holds the layer's own real picture: only the
// parts of the display where a triangle moves are drawn again, the rest is kept.
extern u8 s_fg_replay_reuse;
// Render thread, every replayed command: notes a write that lands on the newest finished
// frame's display after its present, so that picture is no longer its own (fg_base_intact).
void fg_base_note(int id, const void* payload, u32 bytes);
// 1 while the surface still holds the newest finished frame's picture as it was presented.
int fg_base_intact(void);
// Replays layer at phase t (positions from the fit's placement and the 2D matches with other,
// which may be null); without marks covering the layer, at the recorded positions.
void fg_replay(const FgFrameList* other, const FgFrameList* layer, double t, GLuint wide_target);
// Replays layer with the given positions relative to its origin (three x and three y per
// primitive), or the recorded ones when px is null; a triangle with a position that is no
// number is skipped.
// wide_target is the native-wide surface the layer's wide drawing goes to (0: none).
void fg_replay_at(const FgFrameList* layer, const float* px, const float* py, GLuint wide_target = 0);
// Swaps the names of the native-wide slot of a base with the native-wide generation surface, so
// the wide slots draw into, clear and centre the generation surface; a second call undoes it.
// -1 when the base has no slot.
int fg_wide_redirect(int base_x);
// Test hook: the next generation-surface allocation fails.
extern int g_gl_test_fail_fg_surface;
// Depth reprojection (gl_fg_reproject.cpp).
// Frees the reprojection resources and the captured images; rp_forget only drops their names.
void rp_free(void);
void rp_forget(void);
// 1 when the reprojection programs exist (built on first use); a failure switches the method off.
int rp_resources(void);
// Warps layer's captured image to phase t into target_fbo at (x, y) for a w x h display; 0 when
// the caller must copy the real frame instead (counted in s_rp_fallback after the size check).
int fg_reproject(const FgFrameList* layer, const FgFrameList* other, double t, GLuint target_fbo, int x, int y,
                 int w, int h, float wide_offset, int scale);
// Keeps the w x h display area at (x, y) of src_fbo (scale S) as the captured image of layer li,
// in the slot that does not hold keep_li.
int rp_capture_layer(int li, int keep_li, GLuint src_fbo, int x, int y, int w, int h, int S);
// The same for a native-wide frame: the whole wide rows of its base's wide surface (centre
// copied in first); 0 when the base has no surface at the list's wide width.
int rp_capture_wide_layer(int li, int keep_li);
// Appends the rectangle's two triangles as six class-0 depth vertices; 0 when the staging
// array cannot grow.
int rp_push_quad(u32* counter, float x0, float y0, float x1, float y1);
// 1 when primitive index moves on its own (its vertices do not follow their views' motion).
int rp_is_car(const FgPrimList* prims, u32 index);
extern int s_rp_ls_li[2], s_rp_ls_S[2], s_rp_ls_w[2], s_rp_ls_h[2];
extern GLuint s_rp_ls_fbo[2], s_rp_ls_tex[2];
extern GLuint s_rp_ztex, s_rp_zfbo;
extern u64 s_rp_key, s_rp_frames, s_rp_fallback;
extern u32 s_rp_zn;
extern double s_rp_t_z, s_rp_t_w;
extern int s_rp_dbg, s_rp_noprev;
extern std::vector<float> s_rp_v;
extern std::vector<u8> s_rp_needle;
// Test hook: the next staging growth fails.
extern int g_gl_test_fail_rp_grow;
// Switching off: the kept real frame and the reprojection resources go.
void fg_free_surfaces(void);
