// The Vulkan renderer, as the renderer front end and the host's present stage reach it. Its
// table, presenters and widescreen surfaces are not built yet: runtime/stubs/vk_renderer_stub.cpp
// stands in with no Vulkan renderer (no table, nothing presented, every presenter answering 0).
// The foundation they will stand on (start-up, resources, pipelines, coherence) is built and
// reached through vk_internal.h.
#pragma once

#include "runtime/gpu/gpu_backend.h"

// The renderer's table, or null when it is not available.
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
void vk_renderer_present_vram(int x, int y, int w, int h, int filter, int letterbox);
int vk_renderer_present_wide(int x, int y, int h, int filter); // 0 when not available
void vk_renderer_present_cpu(const u32* pixels, int w, int h, int reserved, int letterbox);
