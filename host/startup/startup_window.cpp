// The boot's host side after the memory cards: the headless branches (plain, and the hidden
// OpenGL run that refuses to fall back), or SDL's hints, input and audio
// (startup_input_audio.cpp) followed by the game window, the OpenGL or Vulkan context with
// its fallback to software, the bezel, and the software present path; last the netplay
// texture-bank requirement and the vblank hook. Runs at every boot; the teardown of a run
// destroys what it made.
#include "host/startup/startup_input_audio.h"
#include "host/startup/startup_phases.h"
#include "host/startup/startup_video.h"

#include "host/diag/latency_ring.h"
#include "host/frame/host_frame.h"
#include "host/host_osd.h"
#include "host/host_settings.h"
#include "host/host_window_icon.h"
#include "host/present/dynres_host.h"
#include "host/present/present.h"
#include "host/startup/runtime_paths.h"
#include "mods/runtime/mod_runtime.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_present.h"
#include "render/gl/gl_present.h"
#include "render/gl/gl_renderer.h"
#include "render/textures/gpu_hd_textures.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/media/audio/host_audio.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace {

// startup_host_side drives the rest: it takes a headless branch or window_path, and turns a 0 from
// either into an exit status through fail. The steps pass their results on in globals, chiefly the
// two active-backend flags, the netplay flags and g_video_scale. Order matters: the window's flags
// depend on the chosen renderer, a context needs the window, and the software path reads the flags
// and the scale the earlier attempts left. A context that fails to start sends the windowed run on
// to software, but ends the hidden OpenGL run.
constexpr int k_texture_note_ms = 6000;

// Returns 0 so that a caller can record the exit status and report failure in one return
// statement.
int fail(StartupState& st)
{
    st.exit_status = 1;
    return 0;
}

// True when one of the three flags is set. g_video_scale is then not refreshed from the renderer,
// and the software path draws at scale 1.
bool netplay_mode(void) { return s_netplay_gl_present || s_netplay_sim_native_scale || s_netplay_sw_gpu_locked; }

// Both halves fall back when unset, which keeps zero out of the divisions by num and den in the
// size calculations.
int aspect_num(void) { return g_video_aspect_num > 0 ? g_video_aspect_num : 4; }
int aspect_den(void) { return g_video_aspect_den > 0 ? g_video_aspect_den : 3; }

// Creates the game window; 0 when SDL cannot.
int create_window(StartupState& st, const char* argv0)
{
    u32 flags = PLAT_SDL_WINDOW_RESIZABLE;
    if (g_video_renderer == 1) {
        // SDL reads the OpenGL attributes while it creates the window, so they have to be set
        // before that call.
        configure_core_gl_context_attributes();
        flags |= PLAT_SDL_WINDOW_OPENGL;
        // A high-density window is asked for when dynamic resolution is allowed and the picture
        // will be scaled: a requested scale of at least 2, or -1, the "Match display" request.
        if (st.dynres_allowed && (g_video_requested_scale >= 2 || st.ir_request == -1)) {
            flags |= PLAT_SDL_WINDOW_HIGH_DPI;
            g_video_hidpi_window = 1;
        }
    }
    if (g_video_renderer == 2)
        flags |= PLAT_SDL_WINDOW_VULKAN;
    if (g_hidden_window) {
        flags |= PLAT_SDL_WINDOW_HIDDEN;
        // Clearing the setting here also skips the fullscreen step further down, which would
        // otherwise act on the hidden window.
        g_fullscreen = 0;
    }
    PlatRect usable {};
    const bool have_usable = plat_sdl_display_usable_bounds(0, &usable);
    int w = 0, h = 0;
    // Without usable bounds the size function gets null and starts from 480 lines: 640x480 for 4:3
    // when no width is configured.
    startup_window_size(g_video_win_w, aspect_num(), aspect_den(), have_usable ? &usable : nullptr, &w, &h);
    sdl_window = plat_sdl_window_create(st.window_title.c_str(), w, h, flags);
    if (!sdl_window && (flags & PLAT_SDL_WINDOW_VULKAN)) {
        // No Vulkan loader here: the renderer could not use the surface anyway, so the window
        // is made without it and the renderer's failed start-up falls back to software below.
        sdl_window = plat_sdl_window_create(st.window_title.c_str(), w, h, flags & ~PLAT_SDL_WINDOW_VULKAN);
    }
    if (!sdl_window) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", plat_sdl_error());
        return 0;
    }
    psx_apply_window_icon(sdl_window, argv0);
    psx_window_fullscreen_reset();
    // A fullscreen failure is reported but does not stop the boot; the window already exists and
    // is used as it is.
    if (g_fullscreen && psx_window_fullscreen_set(sdl_window, g_fullscreen) != 0)
        std::fprintf(stderr, "Fullscreen setup failed: %s\n", plat_sdl_error());
    refresh_host_display_cadence(1, 1);
    return 1;
}

void load_bezel(const char* argv0)
{
    const std::filesystem::path path = anchor_on_exe_dir(argv0, g_bezel_path);
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0, channels = 0;
    // An unreadable file leaves bytes empty, which skips the decoder and ends in the "not loaded"
    // message. The final 4 makes stb_image return RGBA whatever the file's own channel count.
    stbi_uc* rgba = bytes.empty() ? nullptr
                                  : stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
    if (rgba && gl_renderer_set_bezel(rgba, w, h))
        std::printf("corvane: bezel artwork %dx%d from %s\n", w, h, path.string().c_str());
    else
        std::fprintf(stderr, "corvane: bezel artwork not loaded: %s\n", path.string().c_str());
    // stbi_image_free accepts null, so this one call serves both outcomes.
    stbi_image_free(rgba);
}

void start_opengl(StartupState& st, const char* argv0)
{
    // "Match display" is resolved here rather than earlier because it needs the display the window
    // actually landed on. The result is capped at 32 and becomes the requested scale.
    if (st.ir_request == -1 && st.dynres_allowed) {
        const int ph = startup_display_lines(plat_sdl_window_display(sdl_window));
        const int scale = psx_resolve_internal_scale_ss(-1, g_video_ref_lines, ph, 32, g_video_ss_milli);
        gr_set_scale(scale);
        g_video_requested_scale = scale;
        std::printf("corvane: internal resolution Match display: %d px -> %dx requested\n", ph, scale);
    }
    gl_renderer_set_swap_interval(present_effective_swap_interval());
    gl_renderer_set_post_aa(g_video_post_aa);
    g_gl_active = gl_renderer_init_context(sdl_window);
    dynres_setup(); // starts afresh; on only when the renderer offers a range of scales
    if (g_gl_active && !g_bezel_path.empty())
        load_bezel(argv0);
    if (g_gl_active) {
        // Raising the two netplay flags makes netplay_mode() true, so the scale refresh below is
        // skipped for this session.
        if (st.netplay.enabled || s_netplay_gl_present) {
            gl_renderer_set_cpu_auth_dual(1);
            g_gl_fbo_present = 0;
            s_netplay_gl_present = 1;
            s_netplay_sim_native_scale = 1;
        }
    } else {
        // No context: undo the OpenGL present settings and select backend 0. g_gl_active stays 0,
        // which is what makes window_path start the software path. A netplay session also drops to
        // scale 1.
        gr_set_backend(0);
        gl_renderer_set_cpu_auth_dual(0);
        g_gl_fbo_present = 1;
        s_netplay_gl_present = 0;
        if (st.netplay.enabled) {
            gr_set_scale(1);
            s_netplay_sim_native_scale = 1;
        }
    }
    // Runs after both branches because each may change the netplay flags or the scale. Outside
    // netplay the renderer's own scale replaces the configured one, and start_software sizes its
    // buffers from it.
    if (!netplay_mode())
        g_video_scale = gr_scale();
    // The frame period in milliseconds becomes a rate, so 20 ms gives 50 Hz; an unset period
    // counts as 59.94 Hz.
    const double game_hz = g_frame_period_ms > 0 ? 1000.0 / g_frame_period_ms : 59.94;
    gl_renderer_set_interpolation(g_frame_interpolation, g_host_refresh_hz, g_frame_interpolation_fps, game_hz,
                                  g_frame_interpolation_blend);
    gl_renderer_set_interpolation_source(g_frame_interpolation_source);
}

// The software present path: the SDL renderer, the staging pixels and the texture.
int start_software(void)
{
    plat_sdl_set_hint("SDL_RENDER_DRIVER", "opengl");
    const int flags = present_effective_swap_interval() ? 3 : 1;
    sdl_renderer = psx_sdl_create_renderer(sdl_window, flags, 0);
    if (!sdl_renderer) {
        plat_sdl_reset_hint("SDL_RENDER_DRIVER"); // any driver SDL has
        sdl_renderer = plat_sdl_renderer_create_default(sdl_window);
    }
    if (!sdl_renderer) {
        std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", plat_sdl_error());
        return 0;
    }
    const int s = netplay_mode() ? 1 : g_video_scale;
    // The 64-bit product cannot overflow before the division. For 4:3 at scale 2 this gives 4 *
    // 480 * 2 / 3 = 1280, letterboxed with 960 lines.
    g_logical_w = int(s64(aspect_num()) * 480 * s / aspect_den());
    plat_sdl_render_set_letterbox(sdl_renderer, g_logical_w, 480 * s);
    // The staging buffer grows with the square of the scale, 368640 being 640 * 576, but stops at
    // 4x. At scale 6 it holds 16 * 368640 while the texture is still made at 3840x3456.
    const int staged = s > 4 ? 4 : s;
    if (!ensure_sdl_pixel_buf_capacity(u64(staged) * staged * 368640)) {
        std::fprintf(stderr, "failed to allocate %dx staging buffer\n", staged);
        return 0;
    }
    if (ensure_sdl_present_texture(640 * s, 576 * s) != 0) {
        std::fprintf(stderr, "SDL_CreateTexture failed: %s\n", plat_sdl_error());
        return 0;
    }
    log_present_cadence();
    return 1;
}

// Input and the window can each end the boot, whereas a failed OpenGL or Vulkan context cannot as
// long as start_software succeeds.
int window_path(StartupState& st, const char* argv0)
{
    if (!startup_input_set_up(st, argv0))
        return 0;
    startup_audio_set_up(st);
    if (!create_window(st, argv0))
        return 0;
    if (g_video_renderer == 1)
        start_opengl(st, argv0);
    if (g_video_renderer == 2) {
        vk_renderer_set_present_mode(present_effective_swap_interval());
        g_vk_active = vk_renderer_init_context(sdl_window);
        // Backend 0 is selected before the scale is read back, so g_video_scale describes the
        // renderer that will really run.
        if (!g_vk_active)
            gr_set_backend(0);
        if (!netplay_mode())
            g_video_scale = gr_scale();
    }
    // Named from the active flags and not from g_video_renderer: a Vulkan request whose context
    // failed is reported as "software".
    const char* backend = g_vk_active ? "vulkan" : g_gl_active ? "opengl" : "software";
    latency_ring_set_backend(backend);
    latency_ring_set_present_mode(psx_present_vsync_owns_cadence() ? g_video_vsync : 0);
    if (!g_gl_active && !g_vk_active && !start_software())
        return 0;
    // A texture mod on with a renderer that cannot draw its images: the player sees why.
    if (gpu_hd_textures_report_renderer(backend))
        host_osd_push("Texture replacements need the OpenGL renderer", k_texture_note_ms);
    return 1;
}

// Makes a hidden 640x480 window with an OpenGL context. On failure it takes down what it made, so
// the caller has nothing to undo.
int hidden_opengl(void)
{
    if (!plat_sdl_video_init()) {
        std::fprintf(stderr, "corvane: hidden OpenGL SDL init failed: %s\n", plat_sdl_error());
        return 0;
    }
    configure_core_gl_context_attributes();
    s_headless_gl_window = plat_sdl_window_create("corvane hidden OpenGL validation", 640, 480,
                                                  PLAT_SDL_WINDOW_OPENGL | PLAT_SDL_WINDOW_HIDDEN);
    if (!s_headless_gl_window) {
        std::fprintf(stderr, "corvane: hidden OpenGL window failed: %s\n", plat_sdl_error());
        plat_sdl_quit_all();
        return 0;
    }
    gl_renderer_set_swap_interval(0);
    gl_renderer_set_post_aa(g_video_post_aa);
    g_gl_active = gl_renderer_init_context(s_headless_gl_window);
    // A context alone is not enough: the renderer must still be on backend 1 and the window must
    // really be hidden. Otherwise the run could pass while exercising something else.
    if (!g_gl_active || gr_backend() != 1 || plat_sdl_window_shown(s_headless_gl_window)) {
        std::fprintf(stderr, "corvane: hidden OpenGL validation unavailable; refusing fallback\n");
        // The renderer goes first, while its window still exists, then the window, then SDL.
        if (g_gl_active)
            gl_renderer_shutdown();
        g_gl_active = 0;
        plat_sdl_window_destroy(s_headless_gl_window);
        s_headless_gl_window = nullptr;
        plat_sdl_quit_all();
        return 0;
    }
    if (!netplay_mode())
        g_video_scale = gr_scale();
    gl_renderer_set_interpolation(0, 0.0, 0.0, 59.94, 0);
    latency_ring_set_backend("opengl");
    latency_ring_set_present_mode(0);
    std::printf("corvane: hidden OpenGL headless enabled (backend=opengl hidden=1 audio=0 controllers=0)\n");
    return 1;
}

} // namespace

int startup_host_side(StartupState& st, const char* argv0)
{
    // Cleared at each boot because later steps test both flags even when neither context was
    // attempted, as with the software renderer.
    g_gl_active = g_vk_active = 0;
    g_video_hidpi_window = 0;
    if (g_headless) {
        sdl_audio_startup(int(st.audio_buffer_ms), 1);
        if (g_headless_opengl) {
            if (!hidden_opengl())
                return fail(st);
        } else {
            std::printf("corvane: headless frontend enabled\n");
        }
    } else if (!window_path(st, argv0)) {
        return fail(st);
    }
    // Asked once the backend is settled, so the answer reflects a fallback to software as well.
    if (st.netplay.enabled && psx_mod_netplay_requires_texture_banks() && !psx_mod_texture_banks_supported()) {
        std::fprintf(stderr, "corvane: this title's netplay profile requires OpenGL retained texture banks; the "
                             "backend is unavailable\n");
        return fail(st);
    }
    // Installed last, so a boot that fails above returns without hooking the present function to
    // vblank.
    gpu_set_vblank_callback(sdl_vblank_present);
    return 1;
}
