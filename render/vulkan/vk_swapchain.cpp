// The swapchain and the two frame slots: the surface's format, extent, image count and present
// mode chosen from what it reports (pure choices, so their rules are tested on made-up
// surfaces), the swapchain with its images, and per slot a command buffer, two semaphores
// and a fence. Start-up builds both; the presenters build the swapchain again after an
// out-of-date acquisition.
#include "platform/sdl/plat_sdl.h"
#include "render/vulkan/vk_internal.h"

// Turns what the surface reports into a working swapchain and prepares the per-slot objects that
// pace two frames. create_swapchain queries the surface, passes the answers through the four
// vk_choose functions, which touch no globals, and stores the results in the s_sc_ variables. It
// overwrites s_swapchain without releasing it, so vk_destroy_swapchain has to run before a
// rebuild. create_sync needs s_cmd_pool to exist and does not depend on the swapchain, so a
// rebuild leaves the frame slots alone.
VkSwapchainKHR s_swapchain;
VkSurfaceFormatKHR s_sc_format;
VkExtent2D s_sc_extent;
VkPresentModeKHR s_sc_present_mode;
u32 s_sc_count;
VkImage s_sc_images[VK_MAX_SC_IMAGES];
// Nonzero asks for mailbox, 0 for immediate. It is read while a swapchain is built, so a change
// shows only after the next build.
int s_present_mode_req = 1;
VkCommandBuffer s_frame_cb[2];
VkSemaphore s_sem_acquire[2], s_sem_render[2];
VkFence s_fence[2];
u64 s_frame_idx;
void (*g_vk_test_edit_surface)(VkSurfaceEnum* surface);

VkSurfaceFormatKHR vk_choose_surface_format(const VkSurfaceFormatKHR* formats, u32 count)
{
    for (u32 i = 0; i < count; i++)
        if (formats[i].format == VK_FORMAT_B8G8R8A8_UNORM && formats[i].colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
            return formats[i];
    // Without the preferred pair the surface's first entry wins. An empty list yields
    // VK_FORMAT_UNDEFINED, which create_swapchain treats as failure.
    if (count)
        return formats[0];
    return { VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR };
}

VkExtent2D vk_choose_extent(const VkSurfaceCapabilitiesKHR& caps, int window_w, int window_h)
{
    // Vulkan reports a width of 0xFFFFFFFF when the swapchain decides the surface's size; any
    // other value has to be used as it stands.
    if (caps.currentExtent.width != 0xFFFFFFFFu)
        return caps.currentExtent;
    return { u32(window_w > 0 ? window_w : 0), u32(window_h > 0 ? window_h : 0) };
}

u32 vk_choose_image_count(const VkSurfaceCapabilitiesKHR& caps)
{
    // One image above the minimum, capped by the maximum, where 0 means no limit: minimum 2 gives
    // 3 with maximum 0 or 3, but 2 with maximum 2.
    const u32 n = caps.minImageCount + 1;
    return caps.maxImageCount != 0 && n > caps.maxImageCount ? caps.maxImageCount : n;
}

VkPresentModeKHR vk_choose_present_mode(int request, const VkPresentModeKHR* modes, u32 count)
{
    const VkPresentModeKHR wanted = request ? VK_PRESENT_MODE_MAILBOX_KHR : VK_PRESENT_MODE_IMMEDIATE_KHR;
    for (u32 i = 0; i < count; i++)
        if (modes[i] == wanted)
            return wanted;
    // FIFO is the one mode Vulkan guarantees, so it also serves when the mode query failed and
    // count is 0.
    return VK_PRESENT_MODE_FIFO_KHR;
}

int create_swapchain(void)
{
    VkSurfaceEnum surface = {};
    p_vkGetPhysicalDeviceSurfaceCapabilitiesKHR(s_phys, s_surface, &surface.caps);
    // The count goes in as capacity and comes back as entries written. VK_INCOMPLETE is positive,
    // so a longer list is cut to 16 and still used; only real errors empty it.
    surface.nformats = 16;
    if (p_vkGetPhysicalDeviceSurfaceFormatsKHR(s_phys, s_surface, &surface.nformats, surface.formats) < 0)
        surface.nformats = 0;
    surface.nmodes = 8;
    if (p_vkGetPhysicalDeviceSurfacePresentModesKHR(s_phys, s_surface, &surface.nmodes, surface.modes) < 0)
        surface.nmodes = 0;
    // Runs before any choice, so an edited currentExtent also decides whether the window is asked
    // for its size.
    if (g_vk_test_edit_surface)
        g_vk_test_edit_surface(&surface);

    int window_w = 0, window_h = 0;
    if (surface.caps.currentExtent.width == 0xFFFFFFFFu)
        plat_sdl_window_size_in_pixels(s_window, &window_w, &window_h);
    s_sc_format = vk_choose_surface_format(surface.formats, surface.nformats);
    s_sc_extent = vk_choose_extent(surface.caps, window_w, window_h);
    s_sc_present_mode = vk_choose_present_mode(s_present_mode_req, surface.modes, surface.nmodes);

    VkSwapchainCreateInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = s_surface;
    info.minImageCount = vk_choose_image_count(surface.caps);
    info.imageFormat = s_sc_format.format;
    info.imageColorSpace = s_sc_format.colorSpace;
    info.imageExtent = s_sc_extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = surface.caps.currentTransform;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    info.presentMode = s_sc_present_mode;
    info.clipped = VK_TRUE;
    if (s_sc_format.format == VK_FORMAT_UNDEFINED
        || p_vkCreateSwapchainKHR(s_dev, &info, nullptr, &s_swapchain) != VK_SUCCESS) {
        s_swapchain = VK_NULL_HANDLE;
        vk_die("vkCreateSwapchainKHR failed");
        return 0;
    }
    s_sc_count = VK_MAX_SC_IMAGES;
    if (p_vkGetSwapchainImagesKHR(s_dev, s_swapchain, &s_sc_count, s_sc_images) < 0)
        s_sc_count = 0;
    return 1;
}

void vk_destroy_swapchain(void)
{
    // The images belong to the swapchain and go with it, so their handles are only cleared.
    // Nothing here waits for the GPU: the caller must make sure no image is still in use.
    if (s_swapchain)
        p_vkDestroySwapchainKHR(s_dev, s_swapchain, nullptr);
    s_swapchain = VK_NULL_HANDLE;
    s_sc_count = 0;
    for (VkImage& image : s_sc_images)
        image = VK_NULL_HANDLE;
}

int create_sync(void)
{
    VkCommandBufferAllocateInfo alloc = {};
    alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    alloc.commandPool = s_cmd_pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 2;
    if (p_vkAllocateCommandBuffers(s_dev, &alloc, s_frame_cb) != VK_SUCCESS) {
        s_frame_cb[0] = s_frame_cb[1] = VK_NULL_HANDLE;
        vk_die("vkAllocateCommandBuffers failed");
        return 0;
    }
    VkSemaphoreCreateInfo sem = {};
    sem.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkFenceCreateInfo fence = {};
    fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // Created signalled, so a wait on a slot that has never been submitted returns at once instead
    // of blocking forever.
    fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    for (int i = 0; i < 2; i++) {
        if (p_vkCreateSemaphore(s_dev, &sem, nullptr, &s_sem_acquire[i]) != VK_SUCCESS) {
            s_sem_acquire[i] = VK_NULL_HANDLE;
            break;
        }
        if (p_vkCreateSemaphore(s_dev, &sem, nullptr, &s_sem_render[i]) != VK_SUCCESS) {
            s_sem_render[i] = VK_NULL_HANDLE;
            break;
        }
        if (p_vkCreateFence(s_dev, &fence, nullptr, &s_fence[i]) != VK_SUCCESS) {
            s_fence[i] = VK_NULL_HANDLE;
            break;
        }
    }
    // The second slot's fence is created last and any failure breaks out before it, so this one
    // handle, null beforehand, vouches for all six objects.
    if (!s_fence[1]) {
        vk_die("sync object creation failed");
        return 0;
    }
    s_frame_idx = 0;
    return 1;
}
