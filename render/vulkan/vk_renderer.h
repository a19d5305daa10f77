// The Vulkan renderer, as the renderer front end reaches it. Not built yet:
// runtime/stubs/vk_renderer_stub.cpp stands in with no Vulkan renderer.
#pragma once

#include "runtime/gpu/gpu_backend.h"

// The renderer's table, or null when it is not available.
const GpuBackend* vk_backend_get(void);
