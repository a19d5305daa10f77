// Stand-in for the native-wide surfaces and high-resolution window tiles until they are
// built: none ever exists, so there is nothing to reset, replay, copy into or read from.
// The wide-surface code deletes this file.
#include "render/gl/gl_wide.h"

void hiw_reset(void) {}
void hiw_flush_queue(void) {}
void hiw_upload_rects(const GlRect*, int) {}
int hiw_tile_for(int, int, GLuint*, int*) { return 0; }
void gl_renderer_set_wide_fast(int) {}
void gl_wide_reset(void) {}
