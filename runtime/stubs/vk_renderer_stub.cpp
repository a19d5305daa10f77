// Stand-in for the Vulkan renderer until it is built: not available. The Vulkan renderer
// deletes this file.
#include "render/vulkan/vk_renderer.h"

const GpuBackend* vk_backend_get(void) { return nullptr; }
