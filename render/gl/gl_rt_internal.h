// What the render thread's files in render/gl share: its switch and VRAM images, the
// emulation-side mirror the recording table keeps, the two renderer tables, and the replayed
// overlays a recorded present brings. Only render/gl files (and the renderer's tests)
// include this.
#pragma once

#include <atomic>
#include <cstring>

#include "render/gl/gl_present_internal.h"

// A replayed payload's word i as an int, as its low 16 bits and as a float.
inline int rt_word_int(const u32* w, int i) { return int(w[i]); }
inline u16 rt_word_u16(const u32* w, int i) { return u16(w[i]); }
inline float rt_word_float(const u32* w, int i)
{
    float f;
    std::memcpy(&f, w + i, 4);
    return f;
}

extern u8 s_rth_on;
extern u16* s_rth_vram_pub;  // the image the GPU core shares
extern u16* s_rth_vram_priv; // the render thread's copy while it owns the context
extern u64 s_rth_presents, s_rth_presents_stale;
extern int s_rthm_scale, s_rthm_wide_w, s_rthm_wide_off, s_rthm_cur;
extern int s_rthm_base[4], s_rthm_area[4];
// The widescreen composite words last sent with command 33 (emulation side, -1 = not yet) and
// the render thread's copies of them, which the wide fast path reads there.
extern int s_rthe_flat_bd, s_rthe_vp_w, s_rthe_bg_full;
extern int s_rths_flat_bd, s_rths_vp_w, s_rths_bg_full;
// The widescreen class of the record being replayed (its header flags): bit 0 classified,
// bit 1 tagged, bits 2-3 the backdrop phase. Read in place of asking the widescreen engine.
extern u8 s_rthx_prim, s_rthx_tagged, s_rthx_backdrop;
// Emulation thread: the class of the primitive being recorded (the header flags of commands
// 9-17 and 28): 0 none; in backdrop phase mode 1 + 4 x the backdrop phase; else 1 untagged,
// 3 tagged.
s16 gl_rth_draw_class(void);
// Render thread: sets the class from a record's header flags, and the composite words.
void gl_rth_set_prim_class(u16 flags);
void gl_rth_set_composite(int flat_backdrop, int viewport_w, int full_composite);

// The direct table (GL_BACKEND) and the recording one (GL_RT_BACKEND).
const GpuBackend* gl_backend_direct(void);
const GpuBackend* gl_rt_backend(void);

// The init slot's tail while the render thread runs: the rasteriser and the replacement
// session point at the private image unless the context is borrowed.
void gl_rth_after_init(void);
// The upload-open slot (never recorded).
void gl_rth_upload_open(int open);
// Records a command of one word; 0 when the ring refused it (the caller then acts directly).
int gl_rth_record_word(u16 id, u32 value);
// Loads the mirror from the renderer's real state.
void gl_rth_seed_mirror(void);

// Swap time the render thread has spent (gl_swap.cpp), kept out of its frame costs.
extern u64 s_rthf_swap_ns;
// Frame-cost measurement on the render thread (gl_rt_costs.cpp): opened by the first command
// of a frame, closed by command 37; a borrow in between taints the frame.
void rthf_open_if_wanted(void);
void rthf_close(void);
void rthf_taint_if_open(void);
// Frame generation's frames drawn in the middle of a frame are left out of its cost.
void rthf_pause(void);
void rthf_resume(void);
// Deletes the queries and forgets the frames in flight (the render thread has stopped).
void rthf_forget(void);
extern std::atomic<int> s_rthf_want;

// Tests: sees every command record on the render thread before it is replayed.
struct RtRecord;
extern void (*g_gl_test_rt_record)(const RtRecord* rec, const void* payload);

// The overlay providers the swap draws: a replayed present's snapshot while one runs, else
// the test's or the host's.
const GlOverlayProviders* gl_overlay_providers(void);
extern const GlOverlayProviders* g_gl_replay_overlays;
// The overlay snapshot of a recorded present's payload; valid until the next call.
const GlOverlayProviders* gl_rth_overlays_of(const void* payload);

// The present thread (gl_present_thread.cpp). s_pt_on while it runs; the interval generation
// is raised whenever the swap interval changes, so the present thread applies it anew.
extern u8 s_pt_on;
extern std::atomic<int> s_pt_interval_gen;
// The framebuffer standing for the window while the present thread runs: the current slot's,
// (re)made at the window size; 0 when no slot is current.
GLuint pt_target_fbo(void);
int pt_is_slot_fbo(GLuint fbo);
// At the render thread's start when requested: the shared context, the slot format and the
// thread; on failure swaps stay on the render thread.
void pt_begin(void);
// Stops the present thread and frees the slots; the main context is current afterwards.
void pt_end(void);
// The window the main context is bound to: a hidden one of its own while the present thread
// runs (only the present context touches the game window then), else the game window.
SDL_Window* pt_main_drawable(void);
// Tests: runs on the present thread before each slot is shown.
extern void (*g_gl_test_pt_before_present)(int slot);
