// The renderer psx-run draws with: "software" (the default) or "opengl", a hidden window with
// an OpenGL 3.3 core context, which falls back to the software renderer when it cannot
// start (no display, no context, a failed start of the renderer).
#pragma once

// Chooses the renderer after the machine was booted; 0 for a name it does not know.
int psx_run_video_begin(const char* renderer);
// Before the pictures are written: GPU-only drawing is read back into the CPU image.
void psx_run_video_sync(void);
// Ends the OpenGL renderer and its window (nothing under software).
void psx_run_video_finish(void);
