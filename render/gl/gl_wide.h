// Native-wide surfaces and high-resolution window tiles as the rest of the renderer reaches
// them: their resets, the window replay queue, and the tiles that take CPU uploads and
// serve display reads. Not built yet: runtime/stubs/gl_wide_stub.cpp stands in with no wide
// surface and no tile ever existing.
#pragma once

#include "render/gl/gl_internal.h"

// Forgets every tile and queued replay (context start and shutdown).
void hiw_reset(void);
// Replays and empties the window queue.
void hiw_flush_queue(void);
// Copies the uploaded rectangles (already in s_up_tex) into every tile they overlap.
void hiw_upload_rects(const GlRect* rects, int count);
// The tile whose columns contain [x, x + w): 1 with its framebuffer and first column.
int hiw_tile_for(int x, int w, GLuint* fbo, int* tile_x0);
// Forgets the native-wide surfaces (context start).
void gl_wide_reset(void);
// The fast native-wide path: wide drawing without a full mirror of the wide surfaces.
void gl_renderer_set_wide_fast(int on);
