// The boot's video set-up, right after memory_init: which renderer is asked for (the
// netplay modes included), gpu_init, the internal resolution and scale with supersampling,
// and the video switches handed to the renderers. Runs at every boot; the window and the
// contexts come later (startup_window.cpp). Owns the boot-result globals of startup_state.h.
#include "host/startup/startup_phases.h"
#include "host/startup/startup_video.h"

#include "host/host_settings.h"
#include "host/present/dynres_host.h"
#include "host/present/host_frontend.h"
#include "host/present/present.h"
#include "mods/runtime/mod_runtime.h"
#include "platform/sdl/plat_sdl_present.h"
#include "render/gl/gl_present.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_renderer.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/config/setting_values.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gte/pgxp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the settings left by the earlier phases into calls on the renderers for one boot.
// startup_renderer_request drives the steps in a fixed order: backend and gpu_init, resolution
// switches, scale, remaining switches, log lines. The backend comes first because the scale's
// limit depends on gr_backend() and its netplay handling on flags set with the backend. The scale
// precedes the other switches because their messages read g_video_scale, by then the scale the
// renderer reports. Results go to globals and to StartupState, and only a renderer refused for
// netplay stops the sequence.
int g_video_requested_scale = 1;
int g_video_hidpi_window;
int g_gl_active;
int g_vk_active;
SDL_Window* s_headless_gl_window;
std::string g_bezel_path;
int g_frame_interpolation_blend;
int g_frame_interpolation_source;

namespace {

const char* renderer_name(int r) { return r == 1 ? "opengl" : r == 2 ? "vulkan" : "software"; }

// The renderer request, as told in startup_phases.h; 0 when netplay refuses the renderer.
int request_renderer(StartupState& st)
{
    // Has to precede the netplay check, so that the check judges the renderer a hidden-OpenGL run
    // will really use.
    if (g_headless_opengl)
        g_video_renderer = 1;
    const bool netplay = st.netplay.enabled != 0;
    if (netplay && !psx_mod_netplay_renderer_allowed(g_video_renderer)) {
        std::fprintf(stderr, "corvane: this title's netplay profile requires OpenGL retained textures; select the "
                             "OpenGL renderer\n");
        return 0;
    }
    // Cleared at every boot before the netplay branch sets them again; otherwise an offline boot
    // after a netplay one in the same process would keep the netplay presentation and its 1x
    // scale.
    s_netplay_gl_present = 0;
    s_netplay_sim_native_scale = 0;
    gl_renderer_set_cpu_auth_dual(0);
    if (netplay) {
        s_netplay_sim_native_scale = 1;
        // Changing Vulkan to 0 before the next test sends it down the software branch below.
        if (g_video_renderer == 2) {
            std::printf("corvane: netplay \u2014 Vulkan present not yet CPU-auth; using software window (was vulkan)\n");
            g_video_renderer = 0;
        }
        // Two rasterisers work side by side: software at 1x holds the authoritative picture and
        // OpenGL draws the one shown. apply_scale recognises this mode by s_netplay_gl_present
        // together with the dual flag.
        if (g_video_renderer == 1) {
            s_netplay_gl_present = 1;
            g_gl_fbo_present = 0;
            gl_renderer_set_cpu_auth_dual(1);
            gr_set_backend(1);
            std::printf("corvane: netplay \u2014 dual-raster (SW@1x CPU-auth + OpenGL present quality; no FBO "
                        "readback)\n");
            std::printf("corvane: renderer backend requested: opengl (netplay dual-raster)\n");
        } else {
            gr_set_backend(0);
            std::printf("corvane: renderer backend requested: software (netplay sim)\n");
        }
    } else {
        // A plain headless run asks for software whatever the setting says, but g_video_renderer
        // keeps the configured value. A hidden-OpenGL run keeps its 1 from above.
        const int want = g_headless && !g_headless_opengl ? 0 : g_video_renderer;
        // Only 1 and 2 pass through; any other number falls back to software.
        gr_set_backend(want == 1 || want == 2 ? want : 0);
        const char* suffix = g_headless_opengl ? " (hidden context)"
                             : g_headless && g_video_renderer != 0 ? " (headless)"
                                                                   : "";
        std::printf("corvane: renderer backend requested: %s%s\n", renderer_name(want), suffix);
    }
    // Reached by each accepted path only after gr_set_backend, so the backend request is in place
    // when the GPU is initialised.
    gpu_init();
    return 1;
}

// An integer switch given as text: true with *out when set (atoi's reading).
bool text_int(const char* text, int* out)
{
    // Null means the switch is not set, and *out is then left alone. Text without a number still
    // counts as set and gives 0.
    if (!text)
        return false;
    *out = std::atoi(text);
    return true;
}

// A resolution switch's word (psx_ir_parse) into *out, or the refusal when not understood.
void read_resolution_word(const char* name, const char* text, int* out)
{
    // Parsed into a local first, so a word that is refused leaves the earlier value of *out
    // untouched.
    int v = 0;
    if (!text)
        return;
    if (psx_ir_parse(text, &v))
        *out = v;
    else
        std::fprintf(stderr, "corvane: %s=%s not understood (native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or "
                             "lines)\n", name, text);
}

void read_resolution_switches(void)
{
    read_resolution_word("PSX_INTERNAL_RESOLUTION", psx_switch_text("PSX_INTERNAL_RESOLUTION"),
                         &g_video_internal_res_env);
    // Kept in thousandths: 1500 stands for 1.5x and 1000 for no supersampling, which is why the
    // message below is skipped at 1000.
    if (const char* text = psx_switch_text("PSX_SUPERSAMPLE")) {
        int milli = 0;
        if (startup_parse_supersample(text, &milli))
            g_video_ss_milli = milli;
        else
            std::fprintf(stderr, "corvane: PSX_SUPERSAMPLE=%s not understood (1.0..4.0)\n", text);
    }
    if (const char* text = psx_switch_text("PSX_AA_MODE")) {
        static const char* const k_modes[] = {"off", "fxaa", "fxaa_hq"};
        int found = -1;
        // The position in the table is the stored value, so "fxaa_hq" gives 2. Case counts, and
        // the order of the table must not change.
        for (int i = 0; i < 3; i++)
            if (std::strcmp(text, k_modes[i]) == 0)
                found = i;
        if (found >= 0)
            g_video_post_aa = found;
        else
            std::fprintf(stderr, "corvane: PSX_AA_MODE=%s not understood (off, fxaa, fxaa_hq)\n", text);
    }
    if (g_video_ss_milli != 1000)
        std::printf("corvane: supersample %.3gx on the internal-resolution target\n", g_video_ss_milli / 1000.0);
}

// Returns either a preset's own label or buf, which is filled only when no preset matches. The
// caller must therefore keep buf alive as long as it uses the result.
const char* ir_label(int ir, char* buf, size_t size)
{
    for (const PsxIrPreset& p : k_psx_ir_presets)
        if (p.lines == ir)
            return p.label;
    std::snprintf(buf, size, "%d lines", ir);
    return buf;
}

// The scale from the request (or the configured scale), clamped to the renderer's maximum.
int choose_scale(StartupState& st)
{
    const int mod_ir = psx_mod_internal_resolution_request();
    // The first non-zero request wins: environment, then mod, then setting. With 0, 1080 and 720
    // the result is 1080; three zeros mean no request, and the configured scale is used.
    st.ir_request = g_video_internal_res_env ? g_video_internal_res_env : mod_ir ? mod_ir : g_video_internal_res;
    int scale = g_video_scale < 1 ? 1 : g_video_scale;
    // A request replaces the configured scale entirely. Display 0 is measured because the game
    // window does not exist yet.
    if (st.ir_request)
        scale = startup_internal_scale(st.ir_request, g_video_ref_lines, startup_display_lines(0), g_video_ss_milli);
    // A negative result means the switch is not set, so the earlier value stays. The other
    // psx_switch_on calls in this code follow the same pattern.
    if (const int dynres = psx_switch_on("PSX_DYNRES"); dynres >= 0)
        g_video_dynres_env = dynres;
    read_resolution_word("PSX_DYNRES_MIN", psx_switch_text("PSX_DYNRES_MIN"), &g_video_dynres_min_env);
    // The second half covers an OpenGL setting when the backend does not report 1, except in a
    // plain headless run, where software is used.
    const int opengl = gr_backend() == 1 || (g_video_renderer == 1 && !(g_headless && !g_headless_opengl));
    // A scale of 6 stays 6 with OpenGL and becomes 4 with software or Vulkan.
    const int max = opengl ? 32 : 4;
    if (scale > max) {
        std::printf("corvane: supersampling %dx clamped to %dx (%s maximum)\n", scale, max,
                    opengl ? "opengl" : g_video_renderer == 2 && !g_headless ? "vulkan" : "software");
        scale = max;
    }
    return scale;
}

// Needs the flags set by request_renderer. Offline and dual-raster netplay get the chosen scale,
// other netplay gets 1x.
void apply_scale(StartupState& st, int scale)
{
    const bool netplay = st.netplay.enabled != 0;
    if (netplay && s_netplay_gl_present && gl_renderer_cpu_auth_dual()) {
        gr_set_scale(scale);
        if (scale >= 2)
            std::printf("corvane: netplay GL present supersampling %dx (SW authority stays 1x)\n", scale);
    } else if (netplay || s_netplay_sim_native_scale) {
        gr_set_scale(1);
        if (scale >= 2)
            std::printf("corvane: netplay sim supersampling clamped to 1x (settings %dx kept for offline)\n", scale);
    } else {
        gr_set_scale(scale);
    }
    // Holds the scale asked for, even where netplay has just held the renderer at 1x.
    g_video_requested_scale = scale;
    // In netplay, dynamic resolution needs the dual-raster mode, where the software picture stays
    // at 1x. Offline it needs the native-scale flag to be clear.
    st.dynres_allowed = netplay ? s_netplay_gl_present && gl_renderer_cpu_auth_dual() : !s_netplay_sim_native_scale;
    // From here on g_video_scale is what the renderer reports and may differ from
    // g_video_requested_scale.
    g_video_scale = gr_scale();
}

// PGXP's session decision, then the switches of the renderers' settings and their setters.
void apply_video_switches(StartupState& st)
{
    // The values are matched to the fields by position, so their order must follow the declaration
    // of PgxpSessionSettings.
    const PgxpSessionSettings pgxp = {g_video_geometry_correction, g_video_perspective_texturing,
                                      g_video_pgxp_cpu_mode, g_video_pgxp_tolerance,
                                      g_video_pgxp_position_fallback, g_video_pgxp_tolerance_set,
                                      g_video_pgxp_position_fallback_set, g_video_pgxp_preserve_projection,
                                      g_video_pgxp_mod_only, st.netplay.enabled != 0};
    PgxpSessionResult armed {};
    PgxpSessionReport report {};
    psx_pgxp_session_arm(&armed, &pgxp, &report);
    // What was armed replaces what was asked for, so later readers see the session's decision.
    g_video_geometry_correction = armed.geometry_correction;
    g_video_perspective_texturing = armed.perspective_texturing;
    g_video_pgxp_cpu_mode = armed.cpu_mode;

    int v = 0;
    if (text_int(psx_switch_text("PSX_TEXTURE_FILTER"), &v))
        g_video_texfilter = v;
    // A mod's filter of 0 or more wins over both the setting and the switch; a negative one means
    // the mod asks for nothing.
    gr_set_texture_filter(unsigned(g_mod_texfilter >= 0 ? g_mod_texfilter : g_video_texfilter));
    if (const int on = psx_switch_on("PSX_PGXP_DEPTH"); on >= 0)
        g_video_pgxp_depth_buffer = on;
    if (const int on = psx_switch_on("PSX_PGXP_COLOR"); on >= 0)
        g_video_pgxp_color_correction = on;
    if (text_int(psx_switch_text("PSX_PGXP_SEAM"), &v))
        g_video_pgxp_seam = v;
    if (const int on = psx_switch_on("PSX_FMV_CHROMA"); on >= 0)
        g_video_fmv_chroma = on;
    if (text_int(psx_switch_text("PSX_TEXTURE_LOD"), &v))
        g_video_texture_lod = v;
    if (text_int(psx_switch_text("PSX_ANISO"), &v))
        g_video_aniso = v;
    if (const int on = psx_switch_on("PSX_ACCURATE_BLENDING"); on >= 0)
        g_video_accurate_blending = on;
    // atof gives 0 for text without a number, and that 0 is stored as the threshold.
    if (const char* text = psx_switch_text("PSX_PGXP_DEPTH_THRESHOLD"))
        g_video_pgxp_depth_threshold = float(std::atof(text));

    // Has to stay ahead of the switches below, which overwrite these same three globals.
    st.configured_render_thread = g_render_thread;
    st.configured_present_thread = g_present_thread;
    st.configured_frame_generation = g_frame_generation;
    if (const int on = psx_switch_on("PSX_RENDER_THREAD"); on >= 0)
        g_render_thread = on;
    if (const int on = psx_switch_on("PSX_PRESENT_THREAD"); on >= 0)
        g_present_thread = on;
    // Anything below 1 becomes 3: "0" gives 3 slots and "5" gives 5. PSX_RENDER_THREAD_FRAMES
    // works the same way with 2.
    if (text_int(psx_switch_text("PSX_PRESENT_THREAD_SLOTS"), &v))
        g_present_thread_slots = v < 1 ? 3 : v;
    if (const int on = psx_switch_on("PSX_FRAME_GEN"); on >= 0)
        g_frame_generation = on;
    if (const char* text = psx_switch_text("PSX_FRAME_GEN_METHOD"); text && text[0]) {
        // Both accepted words begin with "re", so the third letter tells them apart:
        // "reprojection" has a p and gives 1, "redraw" a d and gives 0.
        if (std::strcmp(text, "reprojection") == 0 || std::strcmp(text, "redraw") == 0)
            g_frame_generation_method = text[1] == 'e' && text[2] == 'p' ? 1 : 0;
        else
            std::fprintf(stderr, "corvane: PSX_FRAME_GEN_METHOD=%s ignored (redraw|reprojection)\n", text);
    }
    if (text_int(psx_switch_text("PSX_RENDER_THREAD_FRAMES"), &v))
        g_render_thread_frames = v < 1 ? 2 : v;
    if (const int on = psx_switch_on("PSX_SCANLINES"); on >= 0)
        g_video_scanlines = on;
    if (const char* text = psx_switch_text("PSX_SCANLINE_STRENGTH")) {
        char* end = nullptr;
        const double strength = std::strtod(text, &end);
        // The whole text must be a number from 0 to 1. "0.5" is taken; "0.5 " and "50%" are
        // dropped without a message and the earlier strength stays.
        if (end != text && !*end && strength >= 0.0 && strength <= 1.0)
            g_video_scanline_strength = float(strength);
    }

    // The setters run only after the switches have been read, so each receives the final value. A
    // switch read below its setter would not reach the renderer in this pass.
    gl_renderer_set_pgxp_depth(g_video_pgxp_depth_buffer);
    gl_renderer_set_fmv_chroma_smoothing(g_video_fmv_chroma);
    gl_renderer_set_texture_lod(g_video_texture_lod, g_video_aniso);
    gl_renderer_set_accurate_blending(g_video_accurate_blending);
    gl_renderer_set_pgxp_color_perspective(g_video_pgxp_color_correction);
    gl_renderer_set_pgxp_seam(g_video_pgxp_seam);
    gl_renderer_set_pgxp_depth_threshold(g_video_pgxp_depth_threshold);
    // Called only when the switch is set; otherwise the renderer keeps its own state.
    if (const int on = psx_switch_on("PSX_GL_TEXWIN_BATCH"); on >= 0)
        gl_renderer_set_texture_window_batching(on);
    gl_renderer_set_scanlines(g_video_scanlines, g_video_scanline_strength);
    gl_renderer_set_present_thread(g_present_thread, g_present_thread_slots);
    // Both renderers are told the aspect, whichever one was requested.
    gl_renderer_set_display_aspect(g_video_aspect_num, g_video_aspect_den);
    vk_renderer_set_display_aspect(g_video_aspect_num, g_video_aspect_den);
    gpu_set_screen_kind(u32(g_video_screen));

    // Reports what was armed, not what was requested. The hint about supersampling compares the
    // scale the renderer reported, since apply_scale has already run.
    if (armed.geometry_correction || armed.perspective_texturing)
        std::printf("corvane: geometry correction %s, perspective texturing %s%s%s%s\n",
                    armed.geometry_correction ? "on" : "off", armed.perspective_texturing ? "on" : "off",
                    armed.culling ? ", precise culling" : "", report.mod_request ? " (PGXP mod)" : "",
                    armed.geometry_correction && g_video_scale < 2
                        ? " (needs [video] supersampling >= 2 to be visible)"
                        : "");
}

void log_video(StartupState& st)
{
    // Multiplying crosswise compares the ratios without division: 16:9 gives 48 against 36 and
    // counts as wide, while 8:6 gives 24 on both sides and does not.
    if (g_video_aspect_num * 3 != g_video_aspect_den * 4) {
        g_ws_engaged = 1;
        std::printf("corvane: widescreen %d:%d (%s%s%s; engages at game entry)\n", g_video_aspect_num,
                    g_video_aspect_den,
                    g_ws_native_wide ? "native-wide, present 1:1" : "GTE X-squash + stretched present",
                    g_ws_anchor_addr ? " + sprite tags" : "", g_ws_hud_sprt ? " + HUD squash" : "");
    }
    if (st.ir_request) {
        char buf[24];
        const char* label = ir_label(st.ir_request, buf, sizeof buf);
        // A request of -1 depends on the display. While no scale of 2 or more has come of it, the
        // line says that measuring is still to come instead of printing a factor.
        if (st.ir_request == -1 && g_video_requested_scale < 2)
            std::printf("corvane: internal resolution %s (reference %d lines): measured when the game window "
                        "opens\n", label, g_video_ref_lines);
        else
            std::printf("corvane: internal resolution %s (reference %d lines): %dx requested\n", label,
                        g_video_ref_lines, g_video_requested_scale);
    }
    if (g_video_scale >= 2 || g_video_texfilter)
        std::printf("corvane: supersampling %dx (antialiasing %s, texture filter %s)\n", g_video_scale,
                    g_video_aa ? "on" : "off", g_video_texfilter ? "bilinear" : "nearest");
    if (g_video_screen)
        std::printf("corvane: screen-colour model %s\n",
                    g_video_screen == 1 ? "crt" : g_video_screen == 2 ? "composite" : "trinitron");
}

} // namespace

// Returns 0 for a negative index, a failed query or a mode without height, so callers must treat 0
// as "not known".
int startup_display_lines(int display)
{
    PlatDisplayMode mode;
    if (display < 0 || !plat_sdl_display_current_mode(display, &mode) || mode.h < 1)
        return 0;
    return mode.h; // SDL2 reports no pixel density: 1.0
}

int startup_renderer_request(StartupState& st)
{
    if (!request_renderer(st)) {
        // The one failure of this phase; the reason has already been printed by request_renderer.
        st.exit_status = 1;
        return 0;
    }
    read_resolution_switches();
    // choose_scale runs to its end before apply_scale starts. It also fills st.ir_request, which
    // log_video reads later.
    apply_scale(st, choose_scale(st));
    apply_video_switches(st);
    log_video(st);
    return 1;
}
