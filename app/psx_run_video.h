// The renderer psx-run draws with: "software" (the default), "opengl" (a hidden window with
// an OpenGL 3.3 core context) or "vulkan" (a hidden window with a Vulkan surface); either
// falls back to the software renderer when it cannot start (no display, no context or
// device, a failed start of the renderer).
#pragma once

// Chooses the renderer after the machine was booted; 0 for a name it does not know.
int psx_run_video_begin(const char* renderer);
// At each vblank: the frame's renderer counters close as one frame (the window is never
// presented, so this is the frame's end).
void psx_run_video_vblank(void);
// Before the pictures are written: GPU-only drawing is read back into the CPU image.
void psx_run_video_sync(void);
// The displayed picture as --screenshot writes it: read from the OpenGL renderer's surface
// when it draws replacement textures (VRAM holds the game's own), at the display's size; else
// gpu_write_display_png's picture. 1 when written.
int psx_run_video_screenshot(const char* path);
// Ends the OpenGL or Vulkan renderer and its window (nothing under software).
void psx_run_video_finish(void);
