// Frame generation on the OpenGL render thread as the host, the GPU core and the debug server
// reach it: the switch and the method, the display and guest rates, holds from dynamic
// resolution, the per-triangle geometry source the GPU core records, counters, costs and the
// status text. All run on the emulation thread; the work itself runs on the render thread.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// On or off (switching frees the generation surfaces and forgets the captured frames); the
// host calls it once the render thread started.
int gl_renderer_set_frame_generation(int on);
int gl_renderer_frame_generation(void);
// 1 depth reprojection, any other value geometry replay.
int gl_renderer_set_frame_generation_method(int method);
int gl_renderer_frame_generation_method(void);
// The geometry source of the next triangle (ring command 38): vertex identities (0 none),
// view-space positions (x, y, z per vertex), projection distances and screen coordinates.
// Recorded only while frame generation is on and the render thread records.
void gl_renderer_fg_source(const u32 ids[3], const s32 pos[9], const s32 proj[3], const s32 xs[3], const s32 ys[3]);
// Share of the real-frame period left to real rendering (1 unless generation takes some).
double gl_renderer_frame_gen_real_share(void);
// The display refresh rate, and the guest frame rate (kept when not above 1).
void gl_renderer_frame_gen_configure(double refresh_hz, double guest_hz);
// No generation for seconds (0: 0.1 s); kind 1 "dynres over budget", other kinds "dynres
// stepped down". A running longer hold is kept.
void gl_renderer_frame_gen_hold(int kind, double seconds);
// Generated frames and real frames shown; each pointer may be null.
void gl_renderer_frame_gen_counts(u64* generated, u64* real);
// Generated frames, measured ones and their summed cost in ns (also returned).
u64 gl_renderer_frame_gen_costs(u64* generated, u64* measured, u64* cost_ns);
// The status as JSON members without braces; 0 when it does not fit in size bytes.
int gl_renderer_frame_gen_json(char* buf, int size);
