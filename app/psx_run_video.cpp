// psx-run's renderer choice (see psx_run_video.h). The window stays hidden: the runner's
// pictures come from VRAM, so nothing needs to be shown.
#include "app/psx_run_video.h"

#include <cstdio>
#include <cstring>

#include "host/host_png.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "render/gl/gl_present.h"
#include "render/gl/gl_renderer.h"
#include "render/textures/gpu_hd_textures.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_png.h"

#include <vector>

namespace {

// Stays null for software runs and when no window could be made; psx_run_video_finish takes null
// to mean there is nothing to tear down.
SDL_Window* s_window;
// Records which renderer s_window was made for. It stays set when the Vulkan context fails and
// drawing falls back to software, so the finish can't rely on gr_backend() to choose the shutdown.
int s_vulkan;

void use_software(void)
{
    gr_set_backend(0);
    gr_init(gpu_get_vram());
}

// A hidden window with a Vulkan surface; the renderer's own line says why when it cannot start.
int begin_vulkan(void)
{
    if (plat_sdl_video_init())
        s_window = plat_sdl_window_create("psx-run", 640, 480, PLAT_SDL_WINDOW_HIDDEN | PLAT_SDL_WINDOW_VULKAN);
    // Falling back still returns 1, since the caller answers 0 with the usage text and exit.
    if (!s_window) {
        std::printf("corvane: no Vulkan window (%s) \u2014 falling back to software renderer\n", plat_sdl_error());
        use_software();
        return 1;
    }
    s_vulkan = 1;
    gr_set_backend(2);
    gr_init(gpu_get_vram());
    // On failure the window is kept, and psx_run_video_finish destroys it at the end of the run.
    if (!vk_renderer_init_context(s_window))
        use_software();
    return 1;
}

} // namespace

int psx_run_video_begin(const char* renderer)
{
    if (!renderer || std::strcmp(renderer, "software") == 0)
        return 1;
    if (std::strcmp(renderer, "vulkan") == 0)
        return begin_vulkan();
    // An unknown name is turned down before any window or backend is touched.
    if (std::strcmp(renderer, "opengl") != 0)
        return 0;
    if (plat_sdl_video_init() && plat_sdl_gl_request_context(3, 3, PLAT_SDL_GL_CORE) &&
        plat_sdl_gl_request_framebuffer(1, 8))
        s_window = plat_sdl_window_create("psx-run", 640, 480, PLAT_SDL_WINDOW_HIDDEN | PLAT_SDL_WINDOW_OPENGL);
    if (!s_window) {
        std::printf("corvane: no OpenGL window (%s) \u2014 falling back to software renderer\n", plat_sdl_error());
        use_software();
        return 1;
    }
    gr_set_backend(1);
    gr_init(gpu_get_vram());
    if (!gl_renderer_init_context(s_window))
        use_software();
    return 1;
}

void psx_run_video_vblank(void)
{
    if (gr_backend() == 2)
        vk_renderer_frame_end();
}

void psx_run_video_sync(void)
{
    // Must run before the pictures are written, as main does, because they are taken from the
    // CPU's side of VRAM. The software backend needs no step here.
    if (gr_backend() == 1)
        gl_renderer_sync_cpu();
    else if (gr_backend() == 2)
        vk_renderer_sync_cpu();
}

int psx_run_video_screenshot(const char* path)
{
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    const int w = info.width, h = info.height;
    // Only OpenGL with replacements on reads the renderer's own surface; a disabled, 24-bit or
    // empty display takes the plain path.
    if (gr_backend() != 1 || !gpu_hd_textures_replacements_enabled() || info.disabled || info.depth24 || w < 1 ||
        h < 1)
        return gpu_write_display_png(path);
    // The surface is at the internal scale: the top-left texel of each block, as native.
    const int s = gr_scale() < 1 ? 1 : gr_scale(), stride = w * s;
    std::vector<u32> px(size_t(stride) * size_t(h) * size_t(s));
    int rw = 0, rh = 0;
    // A read of any size other than the expected scaled one also falls back to the plain picture.
    if (gl_renderer_read_display_hires(info.vram_x, info.vram_y, w, h, px.data(), int(px.size()), &rw, &rh) < 1 ||
        rw != stride || rh != h * s)
        return gpu_write_display_png(path);
    std::vector<u8> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // With w 320 and s 4, stride is 1280, so pixel (10, 2) reads index 8 * 1280 + 40 =
            // 10280.
            const u32 p = px[size_t(y * s) * size_t(stride) + size_t(x * s)];
            u8* o = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            o[0] = u8(p >> 16);
            o[1] = u8(p >> 8);
            o[2] = u8(p);
        }
    return png_write_rgb_file(path, rgb.data(), u32(w), u32(h));
}

void psx_run_video_finish(void)
{
    if (!s_window)
        return;
    if (s_vulkan)
        vk_renderer_shutdown();
    else
        gl_renderer_shutdown();
    s_vulkan = 0;
    // Drawing goes back to software before the window the renderer used is destroyed.
    use_software();
    plat_sdl_window_destroy(s_window);
    s_window = nullptr;
    plat_sdl_video_quit();
}
