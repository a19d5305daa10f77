// Stand-in for the Vulkan renderer until it is built: not available, nothing presented. The
// Vulkan renderer deletes this file.
#include "render/vulkan/vk_renderer.h"

const GpuBackend* vk_backend_get(void) { return nullptr; }
int vk_renderer_init_context(SDL_Window* window) { return 0; }
void vk_renderer_shutdown(void) {}
void vk_renderer_sync_cpu(void) {}
void vk_renderer_restage_vram_after_savestate(void) {}
void vk_renderer_set_present_mode(int swap_interval) {}
void vk_renderer_set_display_aspect(int num, int den) {}
void vk_renderer_present_blank(void) {}
void vk_renderer_present_vram(int x, int y, int w, int h, int filter, int letterbox) {}
int vk_renderer_present_wide(int x, int y, int h, int filter) { return 0; }
void vk_renderer_present_cpu(const u32* pixels, int w, int h, int reserved, int letterbox) {}
