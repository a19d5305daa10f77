// The OpenGL render thread as the renderer's entry points reach it: the borrow guard every
// exported entry point performs first, the record-or-direct decision, the render-thread
// test, and its stop. Not built yet: runtime/stubs/gl_render_thread_stub.cpp stands in with
// no render thread ever running.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Borrows the GL context for the calling thread (reason: the entry point's name without
// "gl_renderer_") when the render thread runs and the context is not already held.
void gl_rth_acquire(const char* reason);
// 1 when the calling recorder must write a ring record, 0 when it acts directly.
int rth_record_mode(void);
// 1 when called on the render thread while it runs.
int gl_rth_is_render_thread(void);
// Records a present (command 31 VRAM surface, 32 wide surface) with its argument words and
// the overlay snapshots; 1 when the ring took it, 0 when the caller must present directly.
int rth_record_present(int command, int argc, const u32* args);
// Stops the render and present threads (if running); VRAM returns to the calling thread.
void gl_renderer_render_thread_stop(void);
