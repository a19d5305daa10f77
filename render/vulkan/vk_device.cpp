// The Vulkan renderer's life: start-up through SDL (loader, instance, surface, the device and
// queue family choice, device, pools, then the swapchain, frame slots, VRAM image and render
// targets) and its undoing. A start-up that fails prints its one line and destroys what it
// made, so a later try and the software fallback leak nothing; shutdown destroys the same
// objects in reverse order. Called by the host's start-up and teardown (through vk_renderer.h)
// and by the renderer's tests.
#include <cstdio>
#include <cstring>

#include "platform/sdl/plat_sdl.h"
#include "render/vulkan/vk_internal.h"

// Brings the renderer up as a chain of steps that hand their results on through these globals: the
// window gives the instance and surface, those decide the device and queue family, and these give
// the queue and command pools. start_up stops at the first step that returns 0, and
// vk_core_init_context then calls vk_core_shutdown, which reads the same globals to see how far
// the start got. A failed creation must therefore leave its handle null. Shutdown clears the
// handles again, so the next start begins from nothing.
SDL_Window* s_window;
VkInstance s_instance;
VkSurfaceKHR s_surface;
VkPhysicalDevice s_phys;
u32 s_qfam;
VkPhysicalDeviceMemoryProperties s_memprops;
VkDevice s_dev;
VkQueue s_queue;
// Buffers of s_cmd_pool can be reset one at a time; s_work_pool is reset as a whole by
// vk_gpu_sync_internal once the queue is idle.
VkCommandPool s_cmd_pool, s_work_pool;
int s_ctx_ok, s_ready;
// Image pixels per VRAM pixel on each axis: at 2 the scaled image is 2048 by 1024.
int s_scale = 1;
VkPerfRecord s_perf_cur;
// When set, runs after the devices are queried and before one is chosen, and may change both the
// entries and their count.
void (*g_vk_test_edit_devices)(VkDeviceEnum* devices, int* count);

namespace {

const char k_ready[] = "instance/device/swapchain/VRAM + raw mirror/pipelines ready";

int create_instance(void)
{
    uint32_t n = 0;
    const char* const* names = plat_sdl_vulkan_instance_extensions(s_window, &n);
    if (!names) {
        vk_die("SDL_Vulkan_GetInstanceExtensions failed");
        return 0;
    }
    VkApplicationInfo app = {};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "corvane";
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = n < 16 ? n : 16;
    info.ppEnabledExtensionNames = names;
    if (p_vkCreateInstance(&info, nullptr, &s_instance) != VK_SUCCESS) {
        // Shutdown tests this handle, so a failed creation must not leave anything in it.
        s_instance = VK_NULL_HANDLE;
        vk_die("vkCreateInstance failed");
        return 0;
    }
    return 1;
}

int choose_physical_device(void)
{
    VkPhysicalDevice phys[VK_MAX_DEVICES];
    // Capacity going in, number of devices written coming out.
    uint32_t n = VK_MAX_DEVICES;
    const VkResult r = p_vkEnumeratePhysicalDevices(s_instance, &n, phys);
    // VK_INCOMPLETE means there are more devices than the array holds; the ones returned are still
    // good to choose from.
    if ((r != VK_SUCCESS && r != VK_INCOMPLETE) || n == 0) {
        vk_die("no Vulkan physical devices");
        return 0;
    }
    static VkDeviceEnum devices[VK_MAX_DEVICES];
    int count = int(n);
    for (int i = 0; i < count; i++) {
        VkDeviceEnum& d = devices[i];
        // The array is static, so this clears what an earlier start left in the entry.
        d = {};
        d.phys = phys[i];
        p_vkGetPhysicalDeviceProperties(phys[i], &d.props);
        d.nfam = 16;
        p_vkGetPhysicalDeviceQueueFamilyProperties(phys[i], &d.nfam, d.fam);
        // A family whose present query fails counts as unable to present, and the choice then
        // passes it over.
        for (u32 f = 0; f < d.nfam; f++)
            if (p_vkGetPhysicalDeviceSurfaceSupportKHR(phys[i], f, s_surface, &d.present[f]) != VK_SUCCESS)
                d.present[f] = VK_FALSE;
    }
    if (g_vk_test_edit_devices)
        g_vk_test_edit_devices(devices, &count);
    // Also sets s_qfam, which the device, its queue and both command pools are created with.
    const int chosen = vk_choose_device(devices, count, &s_qfam);
    if (chosen < 0) {
        vk_die("no graphics+present queue family");
        return 0;
    }
    s_phys = devices[chosen].phys;
    p_vkGetPhysicalDeviceMemoryProperties(s_phys, &s_memprops);
    std::printf("corvane: vulkan: device = %s\n", devices[chosen].props.deviceName);
    return 1;
}

// One queue is enough because the chosen family can both draw and present.
int create_device(void)
{
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue = {};
    queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue.queueFamilyIndex = s_qfam;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    const char* extension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    VkDeviceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = &extension;
    if (p_vkCreateDevice(s_phys, &info, nullptr, &s_dev) != VK_SUCCESS) {
        s_dev = VK_NULL_HANDLE;
        vk_die("vkCreateDevice failed");
        return 0;
    }
    return 1;
}

int create_pool(VkCommandPoolCreateFlags flags, VkCommandPool* pool)
{
    VkCommandPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    info.flags = flags;
    info.queueFamilyIndex = s_qfam;
    return vk_made(p_vkCreateCommandPool(s_dev, &info, nullptr, pool), pool);
}

// Steps 1 to 13 of the start-up after the library load; 0 after the failing step's line.
int start_up(void)
{
    p_vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(plat_sdl_vulkan_get_instance_proc_addr());
    if (!p_vkGetInstanceProcAddr) {
        vk_die("no vkGetInstanceProcAddr from SDL");
        return 0;
    }
    // The order is fixed: the global entry points create the instance, and the instance's own
    // entry points can be looked up only once it exists.
    if (!vk_procs_load_global() || !create_instance() || !vk_procs_load_instance())
        return 0;
    // The surface comes before the device choice, since present support is asked for this very
    // surface.
    if (!plat_sdl_vulkan_create_surface(s_window, s_instance, &s_surface)) {
        s_surface = VK_NULL_HANDLE;
        vk_die("SDL_Vulkan_CreateSurface failed");
        return 0;
    }
    if (!choose_physical_device() || !create_device() || !vk_procs_load_device())
        return 0;
    p_vkGetDeviceQueue(s_dev, s_qfam, 0, &s_queue);
    if (!create_pool(VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT, &s_cmd_pool)) {
        vk_die("vkCreateCommandPool failed");
        return 0;
    }
    if (!create_pool(VK_COMMAND_POOL_CREATE_TRANSIENT_BIT, &s_work_pool)) {
        vk_die("vkCreateCommandPool(work) failed");
        return 0;
    }
    // Stops at the first step that fails; the caller's shutdown undoes the steps before it.
    return create_swapchain() && create_sync() && create_vram_image() && create_render_targets();
}

} // namespace

// Only prints, and ends nothing: the caller must still return its failure. vk_log uses it for the
// success line too.
void vk_die(const char* text) { std::printf("corvane: vulkan: %s\n", text); }

void vk_die_missing(const char* name)
{
    char line[128];
    std::snprintf(line, sizeof line, "missing %s", name);
    vk_die(line);
}

void vk_log(void) { vk_die(k_ready); }

// Returns the index of the best device, or -1 with *family untouched if none can both draw and
// present from one family. A discrete GPU scores 2 and others 1, so with an integrated GPU at
// index 0 and a discrete one at index 1 the result is 1.
int vk_choose_device(const VkDeviceEnum* devices, int count, u32* family)
{
    int chosen = -1, best = 0;
    for (int i = 0; i < count; i++) {
        const VkDeviceEnum& d = devices[i];
        const u32 nfam = d.nfam < 16 ? d.nfam : 16;
        for (u32 f = 0; f < nfam; f++) {
            if (!(d.fam[f].queueFlags & VK_QUEUE_GRAPHICS_BIT) || !d.present[f])
                continue;
            const int score = d.props.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU ? 2 : 1;
            // Strictly greater, so of two devices with equal scores the one listed first stays
            // chosen.
            if (score > best) {
                best = score;
                chosen = i;
                *family = f;
            }
            break; // a device's first suitable family is its only candidate
        }
    }
    return chosen;
}

int vk_core_init_context(SDL_Window* window)
{
    // A renderer that is already up is taken down first, or its handles would be overwritten and
    // lost.
    if (s_dev || s_instance)
        vk_core_shutdown();
    s_window = window;
    if (!plat_sdl_vulkan_load_library()) {
        vk_die("SDL_Vulkan_LoadLibrary failed (no Vulkan ICD?)");
        return 0;
    }
    if (!start_up()) {
        // Must come before the unload, because destroying the objects calls into the Vulkan
        // library.
        vk_core_shutdown();
        plat_sdl_vulkan_unload_library(); // this start's load; a started renderer keeps it
        return 0;
    }
    s_ctx_ok = 1;
    vk_log();
    return 1;
}

// Works from whatever point a start-up reached, as it tests handles and entry points before using
// them. Device objects go first, then the device, the surface and the instance.
void vk_core_shutdown(void)
{
    if (s_dev) {
        // The entry points exist once the device does: vk_procs_load_device ran or failed,
        // and a failed lookup leaves nothing recorded that would need them.
        if (p_vkDeviceWaitIdle)
            p_vkDeviceWaitIdle(s_dev);
        if (p_vkDestroyDevice) {
            vk_present_destroy();
            // Submits and waits for recorded work and releases the staging held for pending
            // transfers, so it must precede the cache loop and the destruction of the pools. With
            // nothing recorded it neither submits nor waits.
            vk_gpu_sync_internal();
            for (VkStagingEntry& e : s_staging_cache)
                if (e.buffer)
                    staging_destroy(e.buffer, e.memory);
            vk_wide_free_all();
            vk_pipelines_destroy();
            vk_destroy_render_targets();
            for (int i = 0; i < 2; i++) {
                if (s_sem_acquire[i])
                    p_vkDestroySemaphore(s_dev, s_sem_acquire[i], nullptr);
                if (s_sem_render[i])
                    p_vkDestroySemaphore(s_dev, s_sem_render[i], nullptr);
                if (s_fence[i])
                    p_vkDestroyFence(s_dev, s_fence[i], nullptr);
                s_sem_acquire[i] = s_sem_render[i] = VK_NULL_HANDLE;
                s_fence[i] = VK_NULL_HANDLE;
                s_frame_cb[i] = VK_NULL_HANDLE; // freed with their pool
            }
            vk_destroy_swapchain();
            if (s_work_pool)
                p_vkDestroyCommandPool(s_dev, s_work_pool, nullptr);
            if (s_cmd_pool)
                p_vkDestroyCommandPool(s_dev, s_cmd_pool, nullptr);
            p_vkDestroyDevice(s_dev, nullptr);
        } else if (p_vkGetDeviceProcAddr) {
            // A lookup failed before vkDestroyDevice was taken: nothing was made on the
            // device yet, so only the device itself goes.
            auto destroy = reinterpret_cast<PFN_vkDestroyDevice>(p_vkGetDeviceProcAddr(s_dev, "vkDestroyDevice"));
            if (destroy)
                destroy(s_dev, nullptr);
        }
    }
    // Cleared even when there was no device. A stale s_work_cb or s_work_pending would make the
    // next sync submit or wait for work of a device that is gone.
    s_work_pool = s_cmd_pool = VK_NULL_HANDLE;
    s_work_cb = VK_NULL_HANDLE;
    s_work_cb_count = s_work_cb_used = 0;
    s_work_pending = 0;
    s_dev = VK_NULL_HANDLE;
    s_queue = VK_NULL_HANDLE;
    if (s_instance) {
        // Vulkan wants the surface destroyed before the instance it came from.
        if (s_surface && p_vkDestroySurfaceKHR)
            p_vkDestroySurfaceKHR(s_instance, s_surface, nullptr);
        // If the entry point was never loaded, it is looked up here, so that an instance whose
        // loading step failed can still be destroyed.
        auto destroy = p_vkDestroyInstance
            ? p_vkDestroyInstance
            : reinterpret_cast<PFN_vkDestroyInstance>(p_vkGetInstanceProcAddr(s_instance, "vkDestroyInstance"));
        if (destroy)
            destroy(s_instance, nullptr);
    }
    s_surface = VK_NULL_HANDLE;
    s_instance = VK_NULL_HANDLE;
    s_phys = VK_NULL_HANDLE;
    s_ctx_ok = s_ready = 0;
    // Last, since the calls above still go through the loaded entry points.
    vk_procs_forget();
}
