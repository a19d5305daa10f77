// The Vulkan test fixture (see vk_fixture.h). The validation layer reads its settings from
// the environment when the instance is made, so they are set once for the process before
// the first start-up; it appends to its log file, which each test reads from its own start.
#include "tests/render/vulkan/vk_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "netplay/session/netplay.h"
#include "platform/sdl/plat_sdl.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_upload.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

// Brings the renderer up on a software Vulkan driver for a test and takes it down again, failing
// the test if the validation layer logged anything in between. Suite set-up fixes the environment
// once, SetUp opens a hidden window and resets the renderer's globals, and the test then calls
// start to create the device. The quad helpers just queue vertices, while the image readers flush
// what is queued, copy through a staging buffer and wait for the GPU. Image layouts are tracked in
// the renderer's own variables, so the helpers pass those to img_to and both sides agree on the
// current layout.
const char* const k_vk_python = CORVANE_NUMPY_PYTHON;

namespace {

const char k_lavapipe_icd[] = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
// Empty until the environment has been set, so it doubles as the once-per-process flag in
// SetUpTestSuite.
std::string s_log_path;

// Records a copy from an image into a new staging buffer, synchronises and hands the bytes
// back.
std::vector<u8> read_image(VkImage image, VkImageLayout* layout, u32 w, u32 h, u32 texel_bytes)
{
    // Uploads and both batches go into the image first; otherwise the copy would show it as it was
    // before them.
    vk_flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    const u64 bytes = u64(w) * h * texel_bytes;
    VkBuffer buffer;
    VkDeviceMemory memory;
    void* mapped;
    EXPECT_TRUE(make_staging(bytes, &buffer, &memory, &mapped));
    VkCommandBuffer cb = begin_oneshot();
    img_to(cb, image, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkBufferImageCopy region = {};
    region.imageSubresource = { VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1 };
    region.imageExtent = { w, h, 1 };
    p_vkCmdCopyImageToBuffer(cb, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
    // Marks the recorded copy as work to submit. The sync then waits for it, so the mapped bytes
    // are complete before they are read and the buffer can be released at once.
    s_work_pending = 1;
    vk_gpu_sync_internal();
    std::vector<u8> out(bytes);
    std::memcpy(out.data(), mapped, bytes);
    staging_release(buffer, memory);
    return out;
}

} // namespace

std::string vk_script(const char* name) { return std::string(CORVANE_SOURCE_DIR "/tests/render/vulkan/") + name; }

// A failed assertion returns before s_log_path is filled, so the next suite tries the whole set-up
// again.
void VkTest::SetUpTestSuite()
{
    ASSERT_TRUE(std::filesystem::exists(k_lavapipe_icd)) << "mesa-vulkan-drivers is not installed";
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    if (s_log_path.empty()) {
        // The process id keeps test processes that share a temporary folder out of each other's
        // log and settings files.
        s_log_path = testing::TempDir() + "/vk_validation_" + std::to_string(getpid()) + ".log";
        setenv("VK_ICD_FILENAMES", k_lavapipe_icd, 1);
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
        // The layer reads its settings from this file (errors and warnings, into the log).
        const std::string settings = testing::TempDir() + "/vk_layer_settings_" + std::to_string(getpid()) + ".txt";
        write_file(settings,
            "khronos_validation.report_flags = error,warn\n"
            "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
            "khronos_validation.log_filename = "
                + s_log_path + "\n");
        setenv("VK_LAYER_SETTINGS_PATH", settings.c_str(), 1);
        const ProcessRun info = run_process({ "vulkaninfo", "--summary" });
        std::printf("%s", info.out.c_str());
    }
}

// The error_code overload does not throw, so a log that does not exist yet counts as 0 bytes.
size_t VkTest::validation_log_size(void)
{
    std::error_code ec;
    const auto n = std::filesystem::file_size(s_log_path, ec);
    return ec ? 0 : size_t(n);
}

// An offset at or past the end gives an empty string: with a 120-byte log, offset 120 means
// nothing new was written.
std::string VkTest::validation_log_since(size_t offset)
{
    const std::string all = read_file_text(s_log_path);
    return offset < all.size() ? all.substr(offset) : std::string();
}

// Creates no device; that is left to start. The renderer's state is global and outlives a test, so
// it is put back here by hand, and a new global that tests change needs a line here too.
void VkTest::SetUp()
{
    ASSERT_TRUE(plat_sdl_video_init()) << plat_sdl_error();
    window_ = plat_sdl_window_create("vk test", 320, 240, PLAT_SDL_WINDOW_HIDDEN | PLAT_SDL_WINDOW_VULKAN);
    ASSERT_NE(window_, nullptr) << plat_sdl_error();
    gpu_init();
    vram_ = gpu_get_vram();
    vk_bind_cpu_vram(vram_);
    s_scale = 1;
    s_present_mode_req = 1;
    s_vk_state = { 0, 0, 0, 0, 0, { 0, 0, 0, 0 }, 128, 128, 128, 0 };
    s_da_x1 = s_da_y1 = 0;
    // The draw area's corners are inclusive, so 1023 and 511 cover all 1024 x 512 pixels.
    s_da_x2 = 1023;
    s_da_y2 = 511;
    s_up_n = 0;
    s_d24 = 0;
    s_gpu_newer = 0;
    s_pack_rect.valid = 0;
    s_perf_cur = {};
    s_vk_next = {};
    s_wide_w = s_wide_offset = 0;
    s_wide_cur = -1;
    vk_wide_set_view(0, 0, 0, 0);
    vk_renderer_set_display_aspect(4, 3);
    // Taken last, so messages already in the log are not charged to this test.
    log_offset_ = validation_log_size();
}

void VkTest::TearDown()
{
    // Shutdown comes before the window is destroyed, because the Vulkan surface was made from that
    // window.
    vk_core_shutdown();
    EXPECT_EQ(s_dev, VK_NULL_HANDLE);
    EXPECT_EQ(s_instance, VK_NULL_HANDLE);
    EXPECT_EQ(s_ctx_ok, 0);
    EXPECT_EQ(s_ready, 0);
    // The test hooks are process globals; clearing them stops a failure injected by one test from
    // reaching the next.
    g_vk_test_missing_proc = nullptr;
    g_vk_test_edit_devices = nullptr;
    g_vk_test_edit_surface = nullptr;
    g_vk_test_fail_staging = 0;
    g_vk_test_fail_present_pass = nullptr;
    g_vk_test_overlays = nullptr;
    g_psx_netplay_on = 0;
    plat_sdl_window_destroy(window_);
    plat_sdl_video_quit();
    // Read after shutdown, so that complaints raised while objects are destroyed fail the test
    // too.
    const std::string log = validation_log_since(log_offset_);
    EXPECT_TRUE(log.empty()) << "the validation layer reported:\n" << log;
}

// Returns the result of vk_core_init_context, 1 on success, without asserting, so a test can also
// expect a failed start-up. With lines null the output goes to stdout as usual.
int VkTest::start(int scale, std::string* lines)
{
    s_scale = scale;
    if (lines)
        testing::internal::CaptureStdout();
    const int ok = vk_core_init_context(window_);
    if (lines) {
        // Text still held in the C stream's buffer has to reach the captured descriptor before the
        // capture is read.
        std::fflush(stdout);
        *lines = testing::internal::GetCapturedStdout();
    }
    return ok;
}

// The size follows s_scale: at scale 2 the result holds 2048 x 1024 words, 8 MiB.
std::vector<u32> VkTest::scaled_image(void)
{
    const u32 w = 1024u * u32(s_scale), h = 512u * u32(s_scale);
    const std::vector<u8> bytes = read_image(s_vram_img, &s_vram_layout, w, h, 4);
    std::vector<u32> out(size_t(w) * h);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    img_to(begin_oneshot(), s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    return out;
}

std::vector<u16> VkTest::raw_mirror(void)
{
    const std::vector<u8> bytes = read_image(s_raw_img, &s_raw_layout, 1024, 512, 2);
    std::vector<u16> out(1024 * 512);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    // read_image left the mirror in the transfer-source layout. This records the way back to the
    // shader-read layout, and s_work_pending marks it for submission.
    img_to(begin_oneshot(), s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    s_work_pending = 1;
    return out;
}

void VkTest::write_scaled_image(const std::vector<u32>& pixels)
{
    const u32 w = 1024u * u32(s_scale), h = 512u * u32(s_scale);
    ASSERT_EQ(pixels.size(), size_t(w) * h);
    VkBuffer buffer;
    VkDeviceMemory memory;
    void* mapped;
    ASSERT_TRUE(make_staging(pixels.size() * 4, &buffer, &memory, &mapped));
    std::memcpy(mapped, pixels.data(), pixels.size() * 4);
    VkCommandBuffer cb = begin_oneshot();
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkBufferImageCopy region = {};
    region.imageSubresource = { VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1 };
    region.imageExtent = { w, h, 1 };
    p_vkCmdCopyBufferToImage(cb, buffer, s_vram_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s_work_pending = 1;
    // Unlike in read_image, the copy is merely recorded at this point, so the buffer must live
    // until the next sync.
    vk_release_after_sync(buffer, memory);
    // The CPU copy was not touched, so the GPU image is flagged as the newer one.
    s_gpu_newer = 1;
}

void VkTest::force_pack(void)
{
    // Box corners are inclusive; marking the whole of VRAM makes the flush pack everything,
    // whatever was drawn.
    gpu_box_add(s_pack_rect, 0, 0, 1023, 511);
    vk_pack_flush();
}

void VkTest::geo_quad(float x0, float y0, float x1, float y1, float r, float g, float b)
{
    VkGeoVertex* v = vk_geo_reserve(6);
    ASSERT_NE(v, nullptr);
    const float m = s_vk_state.mask_set ? 1.0f : 0.0f;
    // Two triangles sharing the diagonal from (x0, y0) to (x1, y1). They stay in the batch until
    // something flushes the geometry.
    const float xs[6] = { x0, x1, x1, x0, x1, x0 }, ys[6] = { y0, y0, y1, y0, y1, y1 };
    for (int i = 0; i < 6; i++)
        v[i] = { xs[i], ys[i], r, g, b, m };
    vk_geo_commit(6);
}

void VkTest::tex_quad(int x, int y, int w, int h, int u, int v, u16 texpage, int clut_x, int clut_y, int semi)
{
    // Bits 7 and 8 hold the depth, bits 0 to 3 the page's x in steps of 64, and bit 4 its y. For
    // example, 0x0115 gives depth 2 and a page at (320, 256).
    const int depth = (texpage >> 7) & 3;
    const float px = float((texpage & 15) * 64), py = (texpage & 16) ? 256.0f : 0.0f;
    const float xs[4] = { float(x), float(x + w), float(x), float(x + w) };
    const float ys[4] = { float(y), float(y), float(y + h), float(y + h) };
    const float us[4] = { float(u), float(u + w), float(u), float(u + w) };
    const float vs[4] = { float(v), float(v), float(v + h), float(v + h) };
    // Corners run top left, top right, bottom left, bottom right, so the triangles share the edge
    // between corners 1 and 2.
    const int tri[2][3] = { { 0, 1, 2 }, { 1, 2, 3 } };
    for (const auto& t : tri) {
        VkTexVertex* out = vk_tex_reserve(texpage, clut_x, clut_y, semi);
        ASSERT_NE(out, nullptr);
        for (int k = 0; k < 3; k++) {
            const int c = t[k];
            // Depth 3 is passed on as 2. The texel limits near the end are inclusive: u = 16 and w
            // = 8 allow 16 to 23, although the right edge's coordinate is 24.
            out[k] = { xs[c], ys[c], us[c], vs[c], 0.5f, 0.5f, 0.5f, 1.0f, px, py, float(clut_x), float(clut_y),
                float(depth == 3 ? 2 : depth), 0.0f, float(u), float(v), float(u + w - 1), float(v + h - 1), 0.0f };
        }
        // Both triangles commit the whole quad's inclusive box, not their own smaller bounds.
        vk_tex_commit(3, x, y, x + w - 1, y + h - 1);
    }
}
