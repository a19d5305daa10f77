// The present cadence (see present.h): the driver-vsync predicate, the swap interval handed
// to the active renderer, the panel-rate probe with its log lines, the start-up cadence
// line, the OpenGL context attributes and the internal scale from the resolution settings.
// Owns the cadence globals.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/diag/latency_ring.h"
#include "host/host_settings.h"
#include "host/present/present.h"
#include "netplay/session/netplay.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "platform/sdl/plat_sdl_present.h"
#include "render/gl/gl_renderer.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu_frontend.h"

// Decides whether the display driver or a wall-clock timer paces the presents, and derives the
// render scale from the resolution settings. A probe stores the panel rate and the frame period in
// the globals below, then hands the resulting swap interval to the active backend. The vsync
// predicate reads those same globals, so its answer is only as fresh as the last probe. A new
// guest period reaches g_frame_period_ms only through a probe that passes both early returns,
// which takes force when the panel is unchanged.
double g_guest_frame_period_ms = 16.683350016683352; // NTSC until the frame hook follows the standard
double g_frame_period_ms = g_guest_frame_period_ms;
double g_host_refresh_hz;
double g_host_refresh_max_hz;
int g_host_refresh_display_idx = -2;
// Tick of the last probe; 0 means none yet, so a probe made at tick 0 stores 1.
u64 g_host_refresh_last_probe_ms;
int g_netplay_vsync_forced_off;

namespace {

// The guest's rate from its period (0 when the period is not positive).
double guest_hz(void) { return g_guest_frame_period_ms > 0 ? 1000.0 / g_guest_frame_period_ms : 0.0; }

// Allows 2% either way: a 59.94 Hz guest accepts about 58.74 to 61.14 Hz, so a 60 Hz panel matches
// and a 50 or 120 Hz one does not. An unknown rate is held as 0 and fails.
bool panel_matches_guest(double host_hz)
{
    const double g = guest_hz();
    return host_hz > 0 && g > 0 && std::fabs(host_hz - g) <= 0.02 * g;
}

// A positive decimal number of an environment switch, else 0.
double switch_hz(const char* text)
{
    if (!text || !*text)
        return 0.0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // Trailing text is accepted, so "60Hz" reads as 60; infinity, NaN, zero and negatives become
    // 0, which the probe takes as no override.
    return end != text && v > 0 && std::isfinite(v) ? v : 0.0;
}

} // namespace

int psx_present_vsync_owns_cadence(void)
{
    if (g_netplay_vsync_forced_off || psx_netplay_active())
        return 0;
    if (g_frame_interpolation || g_frame_period_ms <= 0)
        return 0;
    // Masking out bit 1 turns away modes 0 and 2 in one test; 1 and 3 pass.
    if ((g_video_vsync & ~2) == 0 || g_present_vsync_disabled)
        return 0;
    return panel_matches_guest(g_host_refresh_hz) ? 1 : 0;
}

int present_effective_swap_interval(void) { return psx_present_vsync_owns_cadence() ? g_video_vsync : 0; }

void apply_present_cadence(void)
{
    const int mode = present_effective_swap_interval();
    if (gr_backend() == 1)
        gl_renderer_set_swap_interval(mode);
    else if (gr_backend() == 2)
        vk_renderer_set_present_mode(mode);
    // The SDL renderer is told just on or off, so any nonzero interval turns its vsync on.
    if (sdl_renderer)
        plat_sdl_render_set_vsync(sdl_renderer, mode != 0);
    latency_ring_set_present_mode(mode);
}

// force skips the unchanged check but not the one-second limit; only reprobe or a move to another
// display gets past that limit early.
void refresh_host_display_cadence(int force, int reprobe)
{
    if (!sdl_window)
        return;
    const u64 now = plat_sdl_ticks_ms();
    int display = plat_sdl_window_display(sdl_window);
    if (!reprobe && g_host_refresh_last_probe_ms != 0 && now - g_host_refresh_last_probe_ms < 1000
        && display == g_host_refresh_display_idx)
        return;
    g_host_refresh_last_probe_ms = now ? now : 1;

    double hz = 0.0, max_hz = 0.0;
    PlatDisplayMode mode;
    if (plat_sdl_display_current_mode(display >= 0 ? display : 0, &mode)) {
        if (mode.refresh_hz > 0)
            hz = mode.refresh_hz;
        max_hz = hz;
        const double best = plat_sdl_display_max_refresh(display >= 0 ? display : 0, mode.w, mode.h);
        if (best > max_hz)
            max_hz = best;
    }
    // The overrides stand outside the mode query, so they still apply when it fails and leaves
    // both rates at 0.
    if (const double v = switch_hz(psx_switch_text("PSX_HOST_REFRESH_HZ")); v > 0)
        hz = v;
    if (const double v = switch_hz(psx_switch_text("PSX_HOST_REFRESH_MAX_HZ")); v > 0)
        max_hz = v;
    // Stored ahead of the unchanged check, so the maximum is refreshed even when the call returns
    // there.
    g_host_refresh_max_hz = hz > max_hz ? hz : max_hz;

    if (!force && display == g_host_refresh_display_idx && std::fabs(hz - g_host_refresh_hz) <= 0.05)
        return;
    g_host_refresh_display_idx = display;
    g_host_refresh_hz = hz;
    // Starting from the guest period undoes the pacing of an earlier matching panel. On a 60 Hz
    // panel an NTSC guest then gets 16.6667 ms instead of 16.6834, so timer and panel run at one
    // rate.
    g_frame_period_ms = g_guest_frame_period_ms;
    if (panel_matches_guest(hz)) {
        g_frame_period_ms = 1000.0 / hz;
        std::printf("corvane: sync-to-host-refresh: pacing to %.1f Hz panel (%.4f ms/frame)\n", hz, g_frame_period_ms);
    } else if (hz > 0) {
        std::printf("corvane: host panel %.1f Hz does not match guest cadence; keeping %.2f Hz pacing\n", hz,
            guest_hz());
    } else {
        std::printf("corvane: host refresh unknown; keeping %.2f Hz pacing\n", guest_hz());
    }
    // Has to follow the stores above: the predicate behind it reads the new rate and period.
    apply_present_cadence();
}

void log_present_cadence(void)
{
    if (psx_present_vsync_owns_cadence())
        std::printf("corvane: present cadence: driver vsync (%.1f Hz panel; wall-clock cap %.4f ms/frame)\n",
            g_host_refresh_hz, g_frame_period_ms);
    else if (g_frame_period_ms <= 0)
        std::printf("corvane: present cadence: uncapped (no pacer, no vsync)\n");
    else if (g_video_vsync == 0 || g_frame_interpolation || g_netplay_vsync_forced_off)
        std::printf("corvane: present cadence: wall-clock pacer (%.4f ms/frame)\n", g_frame_period_ms);
    else if (g_host_refresh_hz > 0)
        std::printf("corvane: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off on %.0f Hz panel\n",
            g_frame_period_ms, g_host_refresh_hz);
    else
        std::printf("corvane: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off (host refresh "
                    "unknown)\n",
            g_frame_period_ms);
}

void configure_core_gl_context_attributes(void)
{
    // SDL reads these attributes when it creates the context, so they have to be set before that.
    plat_sdl_gl_request_context(3, 3, PLAT_SDL_GL_CORE);
    plat_sdl_gl_request_framebuffer(1, 8);
}

// ir is a target line count, or -1 for the display height; other values below 2 give scale 1. ss
// is supersampling in thousandths, so 1500 means 1.5 times the lines.
int psx_resolve_internal_scale_ss(int ir, int ref, int display, int max_scale, int ss)
{
    ss = ss < 1000 ? 1000 : ss > 4000 ? 4000 : ss;
    if (ref <= 0)
        ref = 240;
    s64 lines;
    if (ss > 1000) {
        if (ir == -1) {
            if (display <= 0)
                return 1;
            lines = (s64(display) * ss + 999) / 1000;
        } else if (ir >= 2) {
            // The product is formed in 64 bits and the result held to 34560 lines, so a huge ir
            // cannot overflow.
            lines = s64(ir) * ss > 34560000 ? 34560 : (s64(ir) * ss + 999) / 1000;
        } else {
            return 1;
        }
    } else if (ir == -1) {
        lines = display;
    } else if (ir < 2) {
        return 1;
    } else {
        lines = ir;
    }
    if (lines <= ref)
        return 1;
    // Rounds up so the picture has at least the wanted lines before max_scale applies: 1080 lines
    // over 240 give 5, and with ss 1500 the 1620 lines give 7.
    s64 scale = (lines + ref - 1) / ref;
    if (scale > max_scale)
        scale = max_scale;
    return scale < 1 ? 1 : int(scale);
}
