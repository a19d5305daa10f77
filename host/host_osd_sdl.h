// The host overlays on SDL's 2D renderer: the on-screen display's text image and volume
// bar, the rewind browser and the save-state menu, drawn between the frame copy and the
// present by the software present path and the pause loops. Keeps one cached streaming
// texture per image; main thread.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct SDL_Renderer;
struct SDL_Texture;

// Draws every overlay that shows onto the renderer's current target, scaled by whole steps
// with the output height (1 per 480 lines, 1..8). Null does nothing.
void host_osd_draw_sdl(SDL_Renderer* renderer);
// Destroys the cached textures. Whoever destroys a renderer the overlays were drawn on
// calls it first (SDL frees a renderer's textures with it, and a new renderer may come back
// at the same address).
void host_osd_sdl_release(void);

// Uploads a w x h 0xAARRGGBB image into *texture (remade when its size or renderer differs;
// *tex_w, *tex_h hold its size) and draws it at (x, y), dst_w x dst_h (w x h when those are
// < 1). Returns 1 when drawn, 0 when the texture cannot be made or the draw fails.
int sdl_blit_argb(SDL_Renderer* renderer, SDL_Texture** texture, int* tex_w, int* tex_h, const u32* pixels, int w,
    int h, int x, int y, int dst_w, int dst_h);
