// The software present path (see present.h): the SDL renderer with its letterboxed logical
// presentation, the streaming texture and the CPU picture, each made on demand and only
// grown, and the netplay GPU set-up that needs a CPU-authoritative VRAM. Owns those objects
// and flags; the frame presentation and the hold draw through them.
#include <cstdio>
#include <cstdlib>

#include "host/diag/latency_ring.h"
#include "host/host_osd_sdl.h"
#include "host/host_settings.h"
#include "host/present/present.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_present.h"
#include "render/gl/gl_renderer.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/sw/sw_renderer.h"

// Presents the CPU-drawn picture through an SDL renderer and moves netplay onto a set-up where the
// CPU's VRAM is the authority. The renderer, texture and pixel buffer are created in that order on
// first need, and each step is skipped when its object exists, so a call that failed half way can
// simply be repeated. The netplay flags below feed back into those sizes, which is why the switch
// sets them before it builds the path. Release drops the objects but leaves the window alone.
SDL_Window* sdl_window;
SDL_Renderer* sdl_renderer;
SDL_Texture* sdl_texture;
int sdl_texture_width, sdl_texture_height;
u32* sdl_pixel_buf;
u64 sdl_pixel_buf_capacity;
int g_logical_w = 640;
// While any of these is set, the software path sizes its objects for scale 1 and ignores
// g_video_scale.
int s_netplay_sw_gpu_locked, s_netplay_gl_present, s_netplay_sim_native_scale;

namespace {

constexpr u64 k_picture_pixels = 640 * 576; // the largest guest output at scale 1

bool netplay_gpu_flag(void) { return s_netplay_sw_gpu_locked || s_netplay_gl_present || s_netplay_sim_native_scale; }

int clamp_scale(int s, int hi) { return s < 1 ? 1 : s > hi ? hi : s; }

} // namespace

SDL_Renderer* psx_sdl_create_renderer(SDL_Window* window, int flags, unsigned)
{
    SDL_Renderer* r = plat_sdl_renderer_create_default(window);
    if (r && flags >= 2)
        plat_sdl_render_set_vsync(r, 1);
    return r;
}

// count is in pixels of 4 bytes. The buffer may move when it grows, so a pointer taken from
// sdl_pixel_buf before the call must be read again. On failure the old buffer and its capacity
// stay valid.
bool ensure_sdl_pixel_buf_capacity(u64 count)
{
    if (sdl_pixel_buf && sdl_pixel_buf_capacity >= count)
        return true;
    void* p = std::realloc(sdl_pixel_buf, size_t(count) * 4);
    if (!p) {
        std::fprintf(stderr, "corvane: failed to allocate %zu present pixels\n", size_t(count));
        return false;
    }
    sdl_pixel_buf = static_cast<u32*>(p);
    sdl_pixel_buf_capacity = count;
    return true;
}

int ensure_sdl_present_texture(int w, int h)
{
    if (sdl_texture && sdl_texture_width >= w && sdl_texture_height >= h)
        return 0;
    // Each side grows on its own: a 640x576 texture asked for 800x240 becomes 800x576, so
    // alternating picture shapes do not rebuild it every time.
    const int nw = w > sdl_texture_width ? w : sdl_texture_width;
    const int nh = h > sdl_texture_height ? h : sdl_texture_height;
    SDL_Texture* t = plat_sdl_texture_create_stream(sdl_renderer, nw, nh);
    if (!t) {
        std::fprintf(stderr, "corvane: SDL_CreateTexture %dx%d failed: %s\n", nw, nh, plat_sdl_error());
        return -1;
    }
    // The filter is chosen at creation, so a later change of g_video_aa does not reach an existing
    // texture from here.
    plat_sdl_texture_set_linear(t, g_video_aa != 0);
    // The old texture goes only once the new one exists, so a failed creation leaves the path
    // usable. Its picture is not carried over.
    plat_sdl_texture_destroy(sdl_texture);
    sdl_texture = t;
    sdl_texture_width = nw;
    sdl_texture_height = nh;
    return 0;
}

int ensure_sw_sdl_present(void)
{
    if (!sdl_window)
        return -1;
    if (!sdl_renderer) {
        // SDL consults this hint while creating a renderer, so it has to be set first.
        plat_sdl_set_hint("SDL_RENDER_DRIVER", "opengl");
        // 3 asks for vsync and 1 does not; later changes arrive through apply_present_cadence.
        const int flags = psx_present_vsync_owns_cadence() ? 3 : 1;
        sdl_renderer = psx_sdl_create_renderer(sdl_window, flags, 0);
        if (!sdl_renderer)
            sdl_renderer = psx_sdl_create_renderer(sdl_window, flags, 0);
        if (!sdl_renderer) {
            std::fprintf(stderr, "corvane: netplay SW present: SDL_CreateRenderer failed: %s\n", plat_sdl_error());
            return -1;
        }
        const int lines = netplay_gpu_flag() ? 480 : clamp_scale(g_video_scale, 64) * 480;
        const int num = g_video_aspect_num > 0 ? g_video_aspect_num : 4;
        const int den = g_video_aspect_den > 0 ? g_video_aspect_den : 3;
        // 4:3 at 480 lines gives 640 and 16:9 gives 853. The product is taken in 64 bits because
        // the aspect numbers come from settings.
        int w = int(s64(num) * lines / den);
        if (w < 1)
            w = 640;
        g_logical_w = w;
        plat_sdl_render_set_letterbox(sdl_renderer, w, lines);
    }
    const int scale = s_netplay_sim_native_scale || s_netplay_gl_present || s_netplay_sw_gpu_locked
        ? 1
        : clamp_scale(g_video_scale, 64);
    if (!sdl_texture && ensure_sdl_present_texture(640 * scale, 576 * scale) != 0) {
        std::fprintf(stderr, "corvane: netplay SW present: SDL_CreateTexture failed: %s\n", plat_sdl_error());
        return -1;
    }
    if (!sdl_pixel_buf) {
        // The first allocation is capped at scale 4, which is 16 * 368640 pixels or about 23.6 MB;
        // scale 64 would need about 6 GB. A larger picture has to grow the buffer before it is
        // written.
        const u64 s = u64(scale > 4 ? 4 : scale);
        if (!ensure_sdl_pixel_buf_capacity(s * s * k_picture_pixels)) {
            std::fprintf(stderr, "corvane: netplay SW present: staging alloc failed\n");
            return -1;
        }
    }
    return 0;
}

void present_sdl_path_release(void)
{
    host_osd_sdl_release();
    // SDL destroys a renderer's textures along with it, so the texture has to go while the
    // renderer still lives.
    plat_sdl_texture_destroy(sdl_texture);
    sdl_texture = nullptr;
    sdl_texture_width = sdl_texture_height = 0;
    plat_sdl_renderer_destroy(sdl_renderer);
    sdl_renderer = nullptr;
    std::free(sdl_pixel_buf);
    sdl_pixel_buf = nullptr;
    sdl_pixel_buf_capacity = 0;
    // Lifts the block on driver vsync, so the predicate can grant it again to the next path.
    g_present_vsync_disabled = 0;
}

int netplay_gl_dual_quality(void)
{
    return s_netplay_gl_present && gr_backend() == 1 && !g_gl_fbo_present && gl_renderer_cpu_auth_dual();
}

void psx_frontend_netplay_force_sw_gpu(void)
{
    sw_set_faithful_authority(1);
    // A repeated call with the path still intact only reasserts scale and flags; if a needed
    // object is gone, control falls through and the set-up is done again.
    if (s_netplay_sw_gpu_locked) {
        if (s_netplay_gl_present && gr_backend() == 1 && gl_renderer_cpu_auth_dual()) {
            gr_set_backend(1);
            gl_renderer_set_cpu_auth_dual(1);
            gr_set_scale(clamp_scale(g_video_scale, 32));
            s_netplay_sim_native_scale = 1;
            std::fflush(stderr);
            return;
        }
        if ((gr_backend() == 1 && g_gl_fbo_present) || (gr_backend() == 0 && sdl_renderer && sdl_texture && sdl_pixel_buf)) {
            gr_set_scale(1);
            s_netplay_sim_native_scale = 1;
            std::fflush(stderr);
            return;
        }
    }
    // The CPU copy of VRAM must be current before it becomes the authority; in dual mode it
    // already is, so the read-back is skipped.
    if (gr_backend() == 1 && !gl_renderer_cpu_auth_dual())
        gl_renderer_sync_cpu();
    if (gr_backend() == 2) {
        // The read-back has to come before the shutdown, which ends the renderer it reads from.
        // Backend 0 then steers the call past the OpenGL branch to the software set-up.
        vk_renderer_sync_cpu();
        vk_renderer_shutdown();
        gr_set_backend(0);
    }
    if (gr_backend() == 1 && s_netplay_gl_present) {
        const int scale = clamp_scale(g_video_scale, 32);
        gr_set_backend(1);
        gl_renderer_set_cpu_auth_dual(1);
        gr_set_scale(scale);
        g_gl_fbo_present = 0;
        s_netplay_gl_present = 1;
        s_netplay_sim_native_scale = 1;
        // Runs after dual mode and the scale are set, so the upload and the invalidated present
        // apply to the new configuration.
        gl_renderer_restage_vram_after_savestate();
        gl_renderer_invalidate_present();
        s_netplay_sw_gpu_locked = 1;
        latency_ring_set_backend("opengl");
        std::fprintf(stderr, "corvane: netplay dual-raster (SW@1x CPU-auth + OpenGL@%dx present; no FBO readback)\n",
            scale);
        std::fflush(stderr);
        return;
    }
    g_gl_fbo_present = 1;
    gl_renderer_set_cpu_auth_dual(0);
    gr_set_backend(0);
    gr_set_scale(1);
    // Set before ensure_sw_sdl_present, which then sizes a new logical area, texture and buffer
    // for scale 1.
    s_netplay_sim_native_scale = 1;
    s_netplay_gl_present = 0;
    if (ensure_sw_sdl_present() != 0) {
        // Clearing the lock sends the next call through the whole set-up again instead of the
        // shortcut at the top.
        s_netplay_sw_gpu_locked = 0;
        std::fprintf(stderr, "corvane: netplay SW GPU forced but present path failed (expect black/empty window "
                             "\u2014 will retry)\n");
    } else {
        s_netplay_sw_gpu_locked = 1;
        latency_ring_set_backend("software");
        std::fprintf(stderr, "corvane: netplay software GPU (CPU-authoritative VRAM; sim scale 1)\n");
    }
    std::fflush(stderr);
}
