// Vulkan through SDL2 (see plat_sdl.h): the loader library, its vkGetInstanceProcAddr, the
// instance extensions (SDL2's two-call form, kept here so callers get SDL3's one-call list)
// and window surfaces. Callers: the Vulkan renderer's start-up and its tests.
#include "platform/sdl/plat_sdl.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <vector>

namespace {

std::vector<const char*> s_extensions;

} // namespace

int plat_sdl_window_size_in_pixels(SDL_Window* window, int* w, int* h)
{
    *w = *h = 0;
    if (!window)
        return 0;
    SDL_GetWindowSizeInPixels(window, w, h);
    return 1;
}

int plat_sdl_vulkan_load_library(void) { return SDL_Vulkan_LoadLibrary(nullptr) == 0; }

void plat_sdl_vulkan_unload_library(void) { SDL_Vulkan_UnloadLibrary(); }

void* plat_sdl_vulkan_get_instance_proc_addr(void) { return SDL_Vulkan_GetVkGetInstanceProcAddr(); }

const char* const* plat_sdl_vulkan_instance_extensions(SDL_Window* window, uint32_t* count)
{
    *count = 0;
    unsigned n = 0;
    if (!SDL_Vulkan_GetInstanceExtensions(window, &n, nullptr))
        return nullptr;
    s_extensions.assign(n, nullptr);
    if (!SDL_Vulkan_GetInstanceExtensions(window, &n, s_extensions.data()))
        return nullptr;
    s_extensions.resize(n);
    *count = n;
    return s_extensions.data();
}

int plat_sdl_vulkan_create_surface(SDL_Window* window, VkInstance_T* instance, VkSurfaceKHR_T** surface)
{
    VkSurfaceKHR made = nullptr;
    if (!SDL_Vulkan_CreateSurface(window, reinterpret_cast<VkInstance>(instance), &made))
        return 0;
    *surface = reinterpret_cast<VkSurfaceKHR_T*>(made);
    return 1;
}
