// The Vulkan start-up and shutdown on lavapipe: the device and ready lines, init, shutdown and
// init again; the one line and nothing left behind for an ICD file that does not exist and
// for every required entry point reported missing; the device, queue family, surface format,
// extent, present mode and image count choices, as pure rules over made-up enumerations and
// through the start-up with its enumeration results rewritten; the depth-stencil format.
#include <cstdlib>
#include <cstring>

#include "platform/sdl/plat_sdl.h"
#include "tests/render/vulkan/vk_fixture.h"

namespace {

using VkStartup = VkTest;

// Starts and stops the renderer many times in one process and checks what it printed and what it
// left in its static handles, so a successful start has to be followed by a shutdown before the
// next one. The g_vk_test_ hooks let a test hide an entry point or rewrite what start-up has
// enumerated before it chooses. The vk_choose_ rules are checked alone over made-up tables, and
// most of them again through a real start, where the edit functions read their instructions from
// globals that a test fills in before calling start().
const char k_ready_line[] = "corvane: vulkan: instance/device/swapchain/VRAM + raw mirror/pipelines ready\n";

// Everything start-up made is gone again (the fixture's teardown checks the rest).
void expect_nothing_left(void)
{
    // A failed start must come to the same state as a shutdown: null handles, cleared flags and no
    // function pointer left, so that the next start begins from nothing.
    EXPECT_EQ(s_instance, VK_NULL_HANDLE);
    EXPECT_EQ(s_surface, VK_NULL_HANDLE);
    EXPECT_EQ(s_dev, VK_NULL_HANDLE);
    EXPECT_EQ(s_swapchain, VK_NULL_HANDLE);
    EXPECT_EQ(s_vram_img, VK_NULL_HANDLE);
    EXPECT_EQ(s_raw_img, VK_NULL_HANDLE);
    EXPECT_EQ(s_pipe_pack, VK_NULL_HANDLE);
    EXPECT_EQ(s_vbuf, VK_NULL_HANDLE);
    EXPECT_EQ(s_ctx_ok, 0);
    EXPECT_EQ(s_ready, 0);
    EXPECT_EQ(p_vkCreateDevice, nullptr);
}

TEST_F(VkStartup, PrintsDeviceAndReadyLinesAndStartsAgainAfterShutdown)
{
    for (int round = 0; round < 3; round++) {
        std::string lines;
        ASSERT_EQ(start(1, &lines), 1) << lines;
        // rfind from position 0 is a prefix test, since the rest of the device's name varies with
        // the driver. What follows the first line break must be the ready line alone.
        EXPECT_EQ(lines.rfind("corvane: vulkan: device = llvmpipe", 0), 0u) << lines;
        const size_t eol = lines.find('\n');
        ASSERT_NE(eol, std::string::npos);
        EXPECT_EQ(lines.substr(eol + 1), k_ready_line);
        EXPECT_EQ(s_ctx_ok, 1);
        EXPECT_EQ(s_ready, 1);
        EXPECT_NE(s_swapchain, VK_NULL_HANDLE);
        EXPECT_GE(s_sc_count, 2u);
        EXPECT_NE(s_pipe_pack, VK_NULL_HANDLE);
        vk_core_shutdown();
        expect_nothing_left();
    }
}

TEST_F(VkStartup, ShutdownWithNothingStartedIsHarmless)
{
    // The first call finds nothing to free and the second shows that repeating it changes nothing;
    // the sync and restage calls must likewise return with no device to work on.
    vk_core_shutdown();
    vk_core_shutdown();
    expect_nothing_left();
    vk_core_sync_cpu();
    vk_core_restage_vram();
    // With no renderer the read comes from the CPU copy, 1024 words to a row: x 3 and y 4 are word
    // 4099.
    EXPECT_EQ(vk_vram_read(3, 4), vram_[3 + 4 * 1024]);
}

TEST_F(VkStartup, IcdFileThatDoesNotExistGivesOneLineAndNothingLeft)
{
    // Copied into a string because setenv may invalidate what getenv points to. The variable has
    // to be set beforehand: a null pointer cannot make a std::string.
    const std::string icd = std::getenv("VK_ICD_FILENAMES");
    setenv("VK_ICD_FILENAMES", "/nonexistent/corvane_no_icd.json", 1);
    std::string lines;
    const int ok = start(1, &lines);
    setenv("VK_ICD_FILENAMES", icd.c_str(), 1);
    EXPECT_EQ(ok, 0);
    // The window holds SDL's load of the loader, which finds no driver when the instance is
    // made.
    EXPECT_EQ(lines, "corvane: vulkan: vkCreateInstance failed\n");
    expect_nothing_left();
    // A later try finds the real ICD again.
    ASSERT_EQ(start(1), 1);
}

// The entry points start-up must look up, as the renderer's design lists them.
const char* const k_required[] = {
    "vkCreateInstance",
    "vkEnumerateInstanceExtensionProperties",
    "vkEnumerateInstanceLayerProperties",
    "vkDestroyInstance",
    "vkEnumeratePhysicalDevices",
    "vkGetPhysicalDeviceProperties",
    "vkGetPhysicalDeviceQueueFamilyProperties",
    "vkGetPhysicalDeviceMemoryProperties",
    "vkGetPhysicalDeviceFormatProperties",
    "vkGetPhysicalDeviceSurfaceSupportKHR",
    "vkGetPhysicalDeviceSurfaceCapabilitiesKHR",
    "vkGetPhysicalDeviceSurfaceFormatsKHR",
    "vkGetPhysicalDeviceSurfacePresentModesKHR",
    "vkCreateDevice",
    "vkDestroySurfaceKHR",
    "vkGetDeviceProcAddr",
    "vkDestroyDevice",
    "vkGetDeviceQueue",
    "vkDeviceWaitIdle",
    "vkQueueWaitIdle",
    "vkCreateSwapchainKHR",
    "vkDestroySwapchainKHR",
    "vkGetSwapchainImagesKHR",
    "vkAcquireNextImageKHR",
    "vkQueuePresentKHR",
    "vkCreateImageView",
    "vkDestroyImageView",
    "vkCreateImage",
    "vkDestroyImage",
    "vkGetImageMemoryRequirements",
    "vkBindImageMemory",
    "vkCreateBuffer",
    "vkDestroyBuffer",
    "vkGetBufferMemoryRequirements",
    "vkBindBufferMemory",
    "vkAllocateMemory",
    "vkFreeMemory",
    "vkMapMemory",
    "vkUnmapMemory",
    "vkCreateCommandPool",
    "vkDestroyCommandPool",
    "vkResetCommandPool",
    "vkAllocateCommandBuffers",
    "vkFreeCommandBuffers",
    "vkBeginCommandBuffer",
    "vkEndCommandBuffer",
    "vkResetCommandBuffer",
    "vkQueueSubmit",
    "vkCreateSemaphore",
    "vkDestroySemaphore",
    "vkCreateFence",
    "vkDestroyFence",
    "vkWaitForFences",
    "vkResetFences",
    "vkCmdPipelineBarrier",
    "vkCmdClearColorImage",
    "vkCmdClearDepthStencilImage",
    "vkCmdCopyBufferToImage",
    "vkCmdCopyImageToBuffer",
    "vkCmdBlitImage",
    "vkCmdCopyImage",
    "vkCreateRenderPass",
    "vkDestroyRenderPass",
    "vkCreateFramebuffer",
    "vkDestroyFramebuffer",
    "vkCreateShaderModule",
    "vkDestroyShaderModule",
    "vkCreatePipelineLayout",
    "vkDestroyPipelineLayout",
    "vkCreateGraphicsPipelines",
    "vkCreateComputePipelines",
    "vkDestroyPipeline",
    "vkCreateDescriptorSetLayout",
    "vkDestroyDescriptorSetLayout",
    "vkCreateDescriptorPool",
    "vkDestroyDescriptorPool",
    "vkAllocateDescriptorSets",
    "vkUpdateDescriptorSets",
    "vkCreateSampler",
    "vkDestroySampler",
    "vkCmdBeginRenderPass",
    "vkCmdEndRenderPass",
    "vkCmdBindPipeline",
    "vkCmdBindVertexBuffers",
    "vkCmdBindDescriptorSets",
    "vkCmdPushConstants",
    "vkCmdSetViewport",
    "vkCmdSetScissor",
    "vkCmdSetStencilReference",
    "vkCmdDispatch",
    "vkCmdDraw",
    "vkCmdClearAttachments",
};

TEST_F(VkStartup, EveryRequiredEntryPointMissingGivesItsLineAndNothingLeft)
{
    EXPECT_EQ(sizeof k_required / sizeof k_required[0], 92u);
    std::string device_line;
    ASSERT_EQ(start(1, &device_line), 1);
    device_line = device_line.substr(0, device_line.find('\n') + 1);
    vk_core_shutdown();
    // n counts the names in table order, and that order matters: the first 16, up to
    // vkGetDeviceProcAddr, are needed before a device is named, and vkDestroyDevice at index 16 is
    // the first whose failure comes after the device line.
    int n = 0;
    for (const char* name : k_required) {
        // One name at a time is reported missing. Nothing shuts the renderer down in this loop, so
        // each failed start has to undo its own work, whichever step it reached.
        g_vk_test_missing_proc = name;
        std::string lines;
        EXPECT_EQ(start(1, &lines), 0) << name;
        // The device-level ones are looked up after the chosen device was named.
        const std::string before = n++ < 16 ? "" : device_line;
        EXPECT_EQ(lines, before + "corvane: vulkan: missing " + name + "\n");
        expect_nothing_left();
    }
    g_vk_test_missing_proc = nullptr;
    ASSERT_EQ(start(1), 1);
}

// ---- Device and queue family ------------------------------------------------------------------

VkDeviceEnum device(VkPhysicalDeviceType type, std::initializer_list<std::pair<VkQueueFlags, bool>> families)
{
    VkDeviceEnum d = {};
    d.props.deviceType = type;
    for (const auto& f : families) {
        d.fam[d.nfam].queueFlags = f.first;
        d.fam[d.nfam].queueCount = 1;
        d.present[d.nfam] = f.second ? VK_TRUE : VK_FALSE;
        d.nfam++;
    }
    return d;
}

TEST(VkChoice, DeviceAndFamily)
{
    const VkQueueFlags g = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    const VkQueueFlags t = VK_QUEUE_TRANSFER_BIT;
    const auto integrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, discrete = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    const auto cpu = VK_PHYSICAL_DEVICE_TYPE_CPU;
    struct Case {
        const char* what;
        std::vector<VkDeviceEnum> devices;
        int device;
        u32 family;
    };
    // The first discrete device with a family that has both graphics and present wins, else the
    // first device of another type that has one; inside a device the first such family is taken.
    // In "a discrete device's later family" the CPU device at 0 would do, but device 1 is discrete
    // and its family 1 is the first with both, hence 1 and 1. CPU devices rank no lower than
    // integrated ones.
    const Case cases[] = {
        { "integrated then discrete", { device(integrated, { { g, true } }), device(discrete, { { g, true } }) }, 1,
            0 },
        { "two discrete: the first", { device(discrete, { { g, true } }), device(discrete, { { g, true } }) }, 0, 0 },
        { "discrete then integrated", { device(discrete, { { g, true } }), device(integrated, { { g, true } }) }, 0,
            0 },
        { "a CPU device alone", { device(cpu, { { g, true } }) }, 0, 0 },
        { "integrated then CPU: the first", { device(integrated, { { g, true } }), device(cpu, { { g, true } }) }, 0,
            0 },
        { "only graphics family cannot present",
            { device(discrete, { { g, false } }), device(integrated, { { g, true } }) }, 1, 0 },
        { "present without graphics is no candidate",
            { device(discrete, { { t, true } }), device(cpu, { { g, true } }) }, 1, 0 },
        { "several suitable: the first",
            { device(integrated, { { t, true }, { g, false }, { g, true }, { g, true } }) }, 0, 2 },
        { "a discrete device's later family",
            { device(cpu, { { g, true } }), device(discrete, { { t, true }, { g, true } }) }, 1, 1 },
        { "nothing suitable", { device(discrete, { { g, false } }), device(cpu, { { t, true } }) }, -1, 99 },
        { "no devices", {}, -1, 99 },
    };
    for (const Case& c : cases) {
        // 99 is no index used here: it must still be there after a result of -1, which shows that
        // family is written only on success.
        u32 family = 99;
        EXPECT_EQ(vk_choose_device(c.devices.data(), int(c.devices.size()), &family), c.device) << c.what;
        EXPECT_EQ(family, c.family) << c.what;
    }
}

// The start-up's device choice with the one real device listed as several.
struct DeviceEdit {
    const char* name;
    VkPhysicalDeviceType type;
    bool present;
};
std::vector<DeviceEdit> s_device_edits;

void edit_devices(VkDeviceEnum* devices, int* count)
{
    // The real entry is copied out first, as the loop overwrites slot 0. Each slot becomes a copy
    // of it, so start-up can go on with whichever one is chosen.
    const VkDeviceEnum real = devices[0];
    *count = int(s_device_edits.size());
    for (size_t i = 0; i < s_device_edits.size(); i++) {
        devices[i] = real;
        std::strcpy(devices[i].props.deviceName, s_device_edits[i].name);
        devices[i].props.deviceType = s_device_edits[i].type;
        // An edit can take present support away but not add it, since the real answer is kept as
        // the other half of the test.
        for (u32 f = 0; f < devices[i].nfam; f++)
            devices[i].present[f] = devices[i].present[f] && s_device_edits[i].present;
    }
}

TEST_F(VkStartup, DeviceChoiceOverTheEnumeration)
{
    const auto integrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, discrete = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    struct Case {
        std::vector<DeviceEdit> devices;
        const char* line; // the line start-up prints first
        int result;
    };
    const Case cases[] = {
        { { { "first", integrated, true }, { "second", discrete, true } }, "corvane: vulkan: device = second\n", 1 },
        { { { "first", discrete, true }, { "second", discrete, true } }, "corvane: vulkan: device = first\n", 1 },
        { { { "first", discrete, false }, { "second", integrated, true } }, "corvane: vulkan: device = second\n", 1 },
        { { { "first", discrete, false }, { "second", integrated, false } },
            "corvane: vulkan: no graphics+present queue family\n", 0 },
    };
    g_vk_test_edit_devices = edit_devices;
    for (const Case& c : cases) {
        s_device_edits = c.devices;
        std::string lines;
        EXPECT_EQ(start(1, &lines), c.result) << c.line;
        EXPECT_EQ(lines.substr(0, lines.find('\n') + 1), c.line);
        vk_core_shutdown();
    }
}

// ---- Surface ----------------------------------------------------------------------------------

TEST(VkChoice, SurfaceFormatExtentImageCountAndPresentMode)
{
    const VkSurfaceFormatKHR unorm = { VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR };
    const VkSurfaceFormatKHR srgb = { VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR };
    const VkSurfaceFormatKHR rgba = { VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR };
    const VkSurfaceFormatKHR unorm_other = { VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT };
    // The preferred pair is B8G8R8A8_UNORM with the sRGB colour space, wherever it stands in the
    // list. Without it the first entry is taken, as in list 1, and in list 2 cut to two entries,
    // where the format matches but the colour space does not. An empty list gives
    // VK_FORMAT_UNDEFINED.
    const VkSurfaceFormatKHR lists[][3] = { { srgb, unorm, rgba }, { rgba, srgb, srgb }, { unorm_other, rgba, unorm } };
    EXPECT_EQ(vk_choose_surface_format(lists[0], 3).format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(vk_choose_surface_format(lists[1], 3).format, VK_FORMAT_R8G8B8A8_UNORM);
    const VkSurfaceFormatKHR pair = vk_choose_surface_format(lists[2], 3);
    EXPECT_EQ(pair.format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(pair.colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
    EXPECT_EQ(vk_choose_surface_format(lists[2], 2).colorSpace, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT);
    EXPECT_EQ(vk_choose_surface_format(lists[0], 0).format, VK_FORMAT_UNDEFINED);

    VkSurfaceCapabilitiesKHR caps = {};
    caps.currentExtent = { 800, 600 };
    EXPECT_EQ(vk_choose_extent(caps, 1280, 720).width, 800u);
    // An extent of all ones is Vulkan's way to say that the swapchain sets the size, so the
    // window's 1280 x 720 is used; a real current extent wins over it, as 800 x 600 did above.
    caps.currentExtent = { 0xFFFFFFFFu, 0xFFFFFFFFu };
    const VkExtent2D e = vk_choose_extent(caps, 1280, 720);
    EXPECT_EQ(e.width, 1280u);
    EXPECT_EQ(e.height, 720u);

    // Each row is the minimum, the maximum and the expected count, which is minimum + 1 held to
    // the maximum, where a maximum of 0 means no limit: 2..0 gives 3, 3..8 gives 4, and 3..3 stays
    // 3.
    const u32 counts[][3] = { { 2, 2, 2 }, { 2, 0, 3 }, { 3, 8, 4 }, { 1, 1, 1 }, { 3, 3, 3 }, { 4, 5, 5 } };
    for (const auto& c : counts) {
        caps.minImageCount = c[0];
        caps.maxImageCount = c[1];
        EXPECT_EQ(vk_choose_image_count(caps), c[2]) << c[0] << ".." << c[1];
    }

    const VkPresentModeKHR all[]
        = { VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR };
    const VkPresentModeKHR no_immediate[] = { VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR };
    const VkPresentModeKHR no_mailbox[]
        = { VK_PRESENT_MODE_FIFO_RELAXED_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_KHR };
    // A request of 0 wants immediate, while 1 and -1 want mailbox. When the wanted mode is not
    // listed the answer is FIFO, which Vulkan requires of every surface, and not some other listed
    // mode: no_mailbox offers relaxed FIFO and immediate, yet a request of 1 gets plain FIFO. An
    // empty list gives FIFO too.
    EXPECT_EQ(vk_choose_present_mode(1, all, 3), VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(vk_choose_present_mode(-1, all, 3), VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(vk_choose_present_mode(0, all, 3), VK_PRESENT_MODE_IMMEDIATE_KHR);
    EXPECT_EQ(vk_choose_present_mode(0, no_immediate, 2), VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_EQ(vk_choose_present_mode(1, no_mailbox, 3), VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_EQ(vk_choose_present_mode(0, no_mailbox, 3), VK_PRESENT_MODE_IMMEDIATE_KHR);
    EXPECT_EQ(vk_choose_present_mode(1, all, 0), VK_PRESENT_MODE_FIFO_KHR);
}

// The start-up's swapchain over a rewritten surface report.
struct SurfaceEdit {
    bool drop_unorm = false, free_extent = false, drop_immediate = false, drop_mailbox = false;
    u32 min_images = 0, max_images = 0; // 0 0: as reported
};
SurfaceEdit s_surface_edit;

void edit_surface(VkSurfaceEnum* s)
{
    const SurfaceEdit& e = s_surface_edit;
    // Both lists are filtered in place: n is never ahead of i, so an entry is read before its slot
    // is written over, and the order of those kept is unchanged, which matters to a rule that
    // takes the first entry.
    u32 n = 0;
    for (u32 i = 0; i < s->nformats; i++)
        if (!(e.drop_unorm && s->formats[i].format == VK_FORMAT_B8G8R8A8_UNORM))
            s->formats[n++] = s->formats[i];
    s->nformats = n;
    n = 0;
    for (u32 i = 0; i < s->nmodes; i++)
        if (!(e.drop_immediate && s->modes[i] == VK_PRESENT_MODE_IMMEDIATE_KHR)
            && !(e.drop_mailbox && s->modes[i] == VK_PRESENT_MODE_MAILBOX_KHR))
            s->modes[n++] = s->modes[i];
    s->nmodes = n;
    if (e.free_extent)
        s->caps.currentExtent = { 0xFFFFFFFFu, 0xFFFFFFFFu };
    // The maximum is replaced only along with the minimum, so the two stay a pair and a zero
    // minimum leaves both as reported.
    if (e.min_images) {
        s->caps.minImageCount = e.min_images;
        s->caps.maxImageCount = e.max_images;
    }
}

TEST_F(VkStartup, SwapchainChoicesOverTheSurfaceReport)
{
    g_vk_test_edit_surface = edit_surface;
    s_surface_edit = {};
    ASSERT_EQ(start(1), 1);
    EXPECT_EQ(s_sc_format.format, VK_FORMAT_B8G8R8A8_UNORM); // lavapipe lists B8G8R8A8_SRGB first
    EXPECT_EQ(s_sc_present_mode, VK_PRESENT_MODE_MAILBOX_KHR);
    int w = 0, h = 0;
    plat_sdl_window_size_in_pixels(window_, &w, &h);
    EXPECT_EQ(s_sc_extent.width, u32(w));
    EXPECT_EQ(s_sc_extent.height, u32(h));
    const u32 reported_min = s_sc_count - 1; // lavapipe reports no maximum: minimum + 1 images
    vk_core_shutdown();

    // Three independent choices lose their first pick in one start: the format falls to the first
    // remaining entry, the free extent to the window's pixel size, and the mode to FIFO although
    // immediate is still listed.
    s_surface_edit.drop_unorm = true;
    s_surface_edit.free_extent = true;
    s_surface_edit.drop_mailbox = true;
    ASSERT_EQ(start(1), 1);
    EXPECT_EQ(s_sc_format.format, VK_FORMAT_B8G8R8A8_SRGB);
    EXPECT_EQ(s_sc_present_mode, VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_EQ(s_sc_extent.width, u32(w));
    EXPECT_EQ(s_sc_extent.height, u32(h));
    vk_core_shutdown();

    s_surface_edit = {};
    s_present_mode_req = 0;
    ASSERT_EQ(start(1), 1);
    EXPECT_EQ(s_sc_present_mode, VK_PRESENT_MODE_IMMEDIATE_KHR);
    vk_core_shutdown();
    // The request is still 0, so mailbox is passed over for FIFO once immediate is gone. With both
    // limits at the reported minimum the usual extra image does not fit: a minimum of 3 would give
    // 3, not 4.
    s_surface_edit.drop_immediate = true;
    s_surface_edit.min_images = s_surface_edit.max_images = reported_min;
    ASSERT_EQ(start(1), 1);
    EXPECT_EQ(s_sc_present_mode, VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_EQ(s_sc_count, reported_min); // lowered to the maximum
}

TEST(VkChoice, DepthStencilFormat)
{
    // A format needs both bits of ds; other can be a transfer target but lacks the attachment bit,
    // so it does not count. D24 is the first choice, D32 is taken only if D24 fails and D32
    // passes, and with neither suitable the answer is still D24.
    const VkFormatFeatureFlags ds = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT;
    const VkFormatFeatureFlags other = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT;
    EXPECT_EQ(vk_choose_ds_format(ds, ds), VK_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(vk_choose_ds_format(other, ds), VK_FORMAT_D32_SFLOAT_S8_UINT);
    EXPECT_EQ(vk_choose_ds_format(0, ds), VK_FORMAT_D32_SFLOAT_S8_UINT);
    EXPECT_EQ(vk_choose_ds_format(other, other), VK_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(vk_choose_ds_format(ds, 0), VK_FORMAT_D24_UNORM_S8_UINT);
}

} // namespace
