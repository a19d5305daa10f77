// Stand-in for the OpenGL render thread until it is built: it never runs, so nothing is
// borrowed or recorded and every call is on the thread that owns the context. The render
// thread deletes this file.
#include "render/gl/gl_render_thread.h"

void gl_rth_acquire(const char*) {}
int rth_record_mode(void) { return 0; }
int gl_rth_is_render_thread(void) { return 0; }
int rth_record_present(int, int, const u32*) { return 0; }
void gl_renderer_render_thread_stop(void) {}
