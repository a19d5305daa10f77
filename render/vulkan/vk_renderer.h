// The Vulkan renderer, as the renderer front end and the host's present stage reach it: its
// GpuBackend table, start-up and shutdown, the CPU sync and re-upload after a loaded state,
// the presenters (one per guest frame, main thread only) and the performance ring. Its own
// files, tests and benchmarks reach the rest through vk_internal.h.
#pragma once

#include "runtime/gpu/gpu_backend.h"

// The renderer's table ("vulkan").
const GpuBackend* vk_backend_get(void);

struct SDL_Window;
// A Vulkan context on the window (made with PLAT_SDL_WINDOW_VULKAN): 1 when it came up, 0
// when the caller must fall back to the software renderer.
int vk_renderer_init_context(SDL_Window* window);
void vk_renderer_shutdown(void);
void vk_renderer_sync_cpu(void);
void vk_renderer_restage_vram_after_savestate(void);
void vk_renderer_set_present_mode(int swap_interval);
void vk_renderer_set_display_aspect(int num, int den); // 4:3 for values below 1
void vk_renderer_present_blank(void);
// The presenters: the VRAM rectangle (0 when not started, else 1 also for a skipped frame);
// the widescreen surface of base x (0 when there is none: the caller presents VRAM); a
// 0xAARRGGBB picture of the host (a blank frame when it has no pixels); a black frame.
// letterbox 1 forces 4:3 over the display aspect.
int vk_renderer_present_vram(int x, int y, int w, int h, int filter, int letterbox);
int vk_renderer_present_wide(int x, int y, int h, int filter); // 0 when not available
void vk_renderer_present_cpu(const u32* pixels, int w, int h, int reserved, int letterbox);
// Ends a frame that is drawn but not presented (a runner's hidden window): its counters
// close into the performance ring as a presented frame's do.
void vk_renderer_frame_end(void);
// The performance ring as JSON ("[...]", the last min(count, 256) presented frames, oldest
// first) into a buffer of at least 512 bytes; the text's length, or 0 for a smaller buffer.
int vk_perf_json(char* buffer, int size, int count);
