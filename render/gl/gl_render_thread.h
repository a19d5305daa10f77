// The OpenGL render thread as the renderer's entry points and the host reach it: the borrow
// guard every exported entry point performs first, the record-or-direct decision, the
// render-thread test, start, stop and the per-frame boundary, recorded presents and the status
// JSON. While it runs, gl_backend_get hands out the recording table.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Borrows the GL context for the calling thread (reason: the entry point's name without
// "gl_renderer_") when the render thread runs and the context is not already held.
void gl_rth_acquire(const char* reason);
// The same for callers outside the renderer that change what the render thread uses.
void gl_renderer_render_thread_sync(const char* reason);
// 1 when the calling recorder must write a ring record, 0 when it acts directly.
int rth_record_mode(void);
// 1 when called on the render thread while it runs.
int gl_rth_is_render_thread(void);
// Records a present (command 31 VRAM surface, 32 wide surface) with its argument words and
// the overlay snapshots; 1 when the ring took it, 0 when the caller must present directly.
int rth_record_present(int command, int argc, const u32* args);
// Stops the render and present threads (if running); VRAM returns to the calling thread.
void gl_renderer_render_thread_stop(void);
// Moves drawing to the render thread (max frames ahead clamped to 1..8): 1 running, 0
// refused (no context or raster path, CPU-authoritative modes, a 24-bit display, temporal
// blending, netplay, another renderer).
int gl_renderer_render_thread_start(int max_frames);
// 1 while it runs.
int gl_renderer_render_thread_active(void);
// Measuring the render thread's cost per guest frame: sets the request, returns the previous
// one. The six counters (frames measured, sum of max(CPU, GPU) ns, CPU ns, GPU ns, frames with
// a GPU time, tainted frames); GPU times come from timer queries unless PSX_DYNRES_GPU_TIMER
// begins with "0".
int gl_renderer_render_thread_measure(int on);
void gl_renderer_render_thread_costs(u64 out[6]);
// Once per guest frame on the emulation thread: hands a borrowed context back when eligible
// (or borrows it with "ineligible"), then ends the frame in the ring.
void gl_renderer_render_thread_frame_boundary(void);
// The status as JSON members without braces; 0 when it does not fit in size bytes.
int gl_renderer_render_thread_json(char* buf, int size);
// The present thread for the next start: on or off, 2-4 slots (fewer store 2, more 4).
void gl_renderer_set_present_thread(int enable, int slots);
// 1 while it runs.
int gl_renderer_present_thread_active(void);
// Its status as one JSON member ("present_thread"); 0 when it does not fit in size bytes.
int gl_renderer_present_thread_json(char* buf, int size);
