// The frontend controls (see host_frontend.h): save-state notices and the resets after a
// snapshot load, the switches, the display aspect with the widescreen projection, the
// resolution and movie queries, and the stack profile. Owns the projection, input-guard and
// stack-profile state.
#include "host/present/host_frontend.h"

#include <cstdio>
#include <numeric>

#include "host/diag/post_load_probe.h"
#include "host/host_osd.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "host/present/dynres_host.h"
#include "host/present/present.h"
#include "host/present/present_stage.h"
#include "mods/runtime/mod_runtime.h"
#include "netplay/session/netplay.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_present.h"
#include "render/gl/gl_present.h"
#include "render/gl/gl_renderer.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_view.h"
#include "runtime/gte/gte_host_settings.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/media/cdrom/cdrom_turbo.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/ports/psx_local_mouse.h"
#include "runtime/snapshot/savestate.h"

// Reports save-state results on screen, resets host state after a restore, and turns display
// settings into the aspects pushed to the GTE and the widescreen engine. Setters store a global
// and then push it on. Those that affect the projection first write -1 to g_ws_projection_mode,
// because refresh_widescreen_projection otherwise skips a push when mode and aspect match the last
// one. The two restore paths share restage_renderers and the audio resync flag, but the rollback
// path resets less. The stack profile stands apart: one function fills a ring and another prints
// it as JSON.
u8 g_ws_adaptive_view;
u8 g_ws_engaged;
int g_ws_projection_mode = -1, g_ws_projection_num = 4, g_ws_projection_den = 3;
u32 g_savestate_input_guard_min_until, g_savestate_input_guard_max_until;
int g_audio_cycle_resync;
u64* g_present_pacer_deadline;
u64* g_present_fps_window_start;
StackProfile g_stack_profile;

namespace {

constexpr int k_notice_ms = 2000;
constexpr int k_refusal_ms = 3000;
constexpr u32 k_guard_min_ms = 90, k_guard_max_ms = 700;

void arm_input_guard(void)
{
    // Ticks are cut to 32 bits, so both deadlines wrap with the counter. At tick 1000 they become
    // 1090 and 1700.
    const u32 now = u32(plat_sdl_ticks_ms());
    g_savestate_input_guard_min_until = now + k_guard_min_ms;
    g_savestate_input_guard_max_until = now + k_guard_max_ms;
}

void restage_renderers(void)
{
    gl_renderer_restage_vram_after_savestate();
    vk_renderer_restage_vram_after_savestate();
    gl_renderer_invalidate_present();
}

bool local_split_picture(void)
{
    // Only a running netplay session with the local viewport on and a vertical split counts. The
    // display must also be enabled, not 24-bit, and at least 2 pixels wide with a nonzero height.
    if (!psx_netplay_active() || g_netplay_local_viewport != 1 || !ws_vertical_split_active())
        return false;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return !info.disabled && !info.depth24 && info.width >= 2 && info.height != 0;
}

} // namespace

// ---- Save states -------------------------------------------------------------------------

void psx_frontend_on_savestate_notify(int op, int slot, int ok)
{
    // Any nonzero op is treated as a load, and slot 0 is shown as slot 1. A failed operation only
    // shows its message: the input guard, mouse state and slot menu stay as they were.
    char text[64];
    const int shown = slot + 1;
    if (op == 0 && ok) {
        psx_savestate_menu_note_slots_changed();
        std::snprintf(text, sizeof text, "Saved slot %d", shown);
    } else if (op != 0 && ok) {
        psx_local_mouse_reset();
        arm_input_guard();
        std::snprintf(text, sizeof text, "Loaded slot %d", shown);
    } else {
        std::snprintf(text, sizeof text, op != 0 ? "Load failed slot %d" : "Save failed slot %d", shown);
    }
    host_osd_push(text, k_notice_ms);
}

void psx_frontend_on_savestate_refused(int, int, const char* text) { host_osd_push(text, k_refusal_ms); }

void psx_frontend_on_savestate_loaded(void)
{
    psx_projection_reset_session();
    psx_local_mouse_reset();
    mod_runtime_on_savestate_loaded();
    dynres_request_load_hold();
    present_force_after_load();
    smooth_60_reset();
    present_frame_blend_reset();
    if (g_present_pacer_deadline)
        *g_present_pacer_deadline = 0;
    if (g_present_fps_window_start)
        *g_present_fps_window_start = 0;
    g_audio_cycle_resync = 1;
    gpu_depth24_on_savestate_loaded();
    // The cutover restarts from the display depth read here, after the GPU's own 24-bit reset has
    // run.
    depth24_cutover_reset(gpu_display_is_depth24());
    restage_renderers();
    post_load_probe_arm();
}

void psx_frontend_on_rb_snap_loaded(void)
{
    // Any one of four signs marks a movie: a 24-bit display, recent MDEC work, a pending FMV
    // stream or active XA audio. This is sampled before the 24-bit reset below. Only a movie gets
    // the extra blank frame, so ordinary rollbacks do not blank the picture.
    const bool movie = gpu_display_is_depth24() || mdec_recently_active(8) || cdrom_fmv_stream_pending()
        || cdrom_xa_stream_active();
    g_audio_cycle_resync = 1;
    gpu_depth24_on_savestate_loaded();
    if (movie) {
        depth24_cutover_reset(gpu_display_is_depth24() || mdec_recently_active(8));
        present_force_after_load();
    } else {
        depth24_cutover_reset(0);
    }
    restage_renderers();
    psx_netplay_on_rb_snap_loaded();
}

// ---- Switches ----------------------------------------------------------------------------

int psx_smooth_60fps_set(int on)
{
    g_smooth_60fps = on ? 1 : 0;
    return g_smooth_60fps;
}

void psx_video_set_scanlines(int on, float strength)
{
    g_video_scanlines = on ? 1 : 0;
    // A strength outside 0 to 1, or NaN, keeps the previous strength, while the on/off switch
    // still takes effect.
    if (strength >= 0.0f && strength <= 1.0f)
        g_video_scanline_strength = strength;
    gl_renderer_set_scanlines(g_video_scanlines, g_video_scanline_strength);
}

int psx_video_get_scanlines(float* strength)
{
    if (strength)
        *strength = g_video_scanline_strength;
    return g_video_scanlines;
}

void psx_ws_set_native_wide(int on)
{
    g_ws_native_wide = on ? 1 : 0;
    // -1 never equals a chosen mode (0 to 2), so the refresh pushes even an unchanged result,
    // unless the boot hold returns first.
    g_ws_projection_mode = -1;
    refresh_widescreen_projection();
}

int psx_ws_get_native_wide(void) { return g_ws_native_wide; }

// ---- Display aspect and projection -------------------------------------------------------

WsProjection ws_projection_choose(int num, int den, int native_wide, int local_view_only, int split)
{
    // Cross-multiplying in 64 bits recognises every form of 4:3 without overflow or rounding: 8:6
    // gives 24 on both sides. This test comes first, so 4:3 overrides native wide and the split.
    if (s64(3) * num == s64(4) * den)
        return { 0, 4, 3, 4, 3 };
    if (native_wide)
        return { 2, 4, 3, num, den };
    if (local_view_only)
        return { 0, 4, 3, num, den };
    WsProjection p = { 1, num, den, num, den };
    // A split doubles the aspect for the widescreen engine only; the GTE keeps num:den. 16:9
    // becomes 32:9, and 16:10 becomes 32:10, reduced by the gcd of 2 to 16:5. A den of at least 1
    // keeps the divisor nonzero.
    if (split && den >= 1) {
        const int g = std::gcd(2 * num, den);
        p.ws_num = 2 * num / g;
        p.ws_den = den / g;
    }
    return p;
}

void refresh_widescreen_projection(void)
{
    // The first call before the game starts pushes 4:3 and sets the hold, so later calls skip this
    // block. The -1 makes the first refresh after the hold push the real aspect.
    if (!g_ws_engaged && !fntrace_is_game_started()) {
        g_ws_engaged = 1;
        g_ws_projection_mode = -1;
        gte_set_display_aspect(4, 3);
        gpu_ws_configure(4, 3, g_ws_anchor_addr, 0, 0);
    }
    // The scale becomes a ratio over 1000, rounded and at least 1: 1.25 gives 1000 and 1250. Zero,
    // negative or exactly 1.0 gives 1:1. This runs before the hold check, so it applies during the
    // hold too.
    if (g_fov_scale > 0 && g_fov_scale != 1.0) {
        const int n = int(g_fov_scale * 1000.0 + 0.5);
        gte_set_fov_scale(1000, n < 1 ? 1 : n);
    } else {
        gte_set_fov_scale(1, 1);
    }
    if (g_ws_engaged)
        return;
    // With the local viewport on, its projection flag rules out native wide. Otherwise netplay
    // uses native wide only during a vertical split, and offline play follows the switch.
    int native_wide;
    if (g_netplay_local_viewport != 1)
        native_wide = g_ws_native_wide;
    else if (g_netplay_local_viewport_projection)
        native_wide = 0;
    else
        native_wide = psx_netplay_active() ? ws_vertical_split_active() : g_ws_native_wide;
    const int num = g_video_aspect_num, den = g_video_aspect_den;
    const WsProjection p = ws_projection_choose(num, den, native_wide, gpu_ws_local_view_only(),
        g_netplay_local_viewport == 1 && local_split_picture());
    if (p.mode == g_ws_projection_mode && num == g_ws_projection_num && den == g_ws_projection_den)
        return;
    g_ws_projection_mode = p.mode;
    g_ws_projection_num = num;
    g_ws_projection_den = den;
    gte_set_display_aspect(p.gte_num, p.gte_den);
    gpu_ws_configure(p.ws_num, p.ws_den, g_ws_anchor_addr, g_ws_hud_sprt, p.mode);
}

int psx_debug_display_aspect(unsigned num, unsigned den, int adaptive)
{
    if (adaptive)
        return psx_mod_set_adaptive_display_aspect(num, den);
    // The range checks run first, so the products stay small. 5:4 is refused because 15 is below
    // 16, while 4:3 itself passes.
    if (num < 1 || num > 99 || den < 1 || den > 99 || 3 * num < 4 * den) {
        std::fprintf(stderr, "corvane: mod rejected invalid display aspect %u:%u\n", num, den);
        return 0;
    }
    g_video_aspect_num = int(num);
    g_video_aspect_den = int(den);
    g_ws_adaptive_view = 0;
    std::printf("corvane: mod selected fixed display aspect %u:%u\n", num, den);
    gl_renderer_set_display_aspect(int(num), int(den));
    vk_renderer_set_display_aspect(int(num), int(den));
    if (sdl_renderer) {
        const int height = g_video_scale * 480;
        // Multiplying before dividing keeps precision: 16:9 at scale 2 gives 16 * 960 / 9 = 1706.
        g_logical_w = int(num) * height / int(den);
        plat_sdl_render_set_letterbox(sdl_renderer, g_logical_w, height);
    }
    g_ws_projection_mode = -1;
    refresh_widescreen_projection();
    return 1;
}

int psx_debug_window_size(int width, int height)
{
    if (!sdl_window || width < 64 || width > 16384 || height < 64 || height > 16384)
        return 0;
    plat_sdl_window_set_size(sdl_window, width, height);
    return 1;
}

void psx_video_resolution_info(int* internal_res, int* ref_lines, int* scale, int* high_density, int* win_w,
    int* win_h, int* pixel_w, int* pixel_h)
{
    const int mod = psx_mod_internal_resolution_request();
    // The first nonzero value wins: environment, then mod, then the stored setting.
    const int ir = g_video_internal_res_env ? g_video_internal_res_env : mod ? mod : g_video_internal_res;
    PlatRect r = { 0, 0, 0, 0 };
    int pw = 0, ph = 0;
    if (sdl_window) {
        plat_sdl_window_get_rect(sdl_window, &r);
        plat_sdl_window_pixel_size(sdl_window, &pw, &ph);
    }
    const int out[8] = { ir, g_video_ref_lines, g_video_scale, 0, r.w, r.h, pw, ph };
    int* dst[8] = { internal_res, ref_lines, scale, high_density, win_w, win_h, pixel_w, pixel_h };
    for (int i = 0; i < 8; i++)
        if (dst[i])
            *dst[i] = out[i];
}

void debug_get_fmv_config(int* auto_skip, int* total_table, int* movie_id, int* no_xa_hold, const char** config_path)
{
    if (auto_skip)
        *auto_skip = g_auto_skip_fmv;
    if (total_table)
        *total_table = g_fmv_skip_total_table;
    if (movie_id)
        *movie_id = g_fmv_skip_movie_id;
    if (no_xa_hold)
        *no_xa_hold = g_fmv_skip_no_xa_hold;
    // The caller borrows this pointer from the global string, so it must not free it or keep it
    // past a change to that string.
    if (config_path)
        *config_path = g_active_config_path.empty() ? "(null)" : g_active_config_path.c_str();
}

int psx_debug_toggle_key(int, char* buffer, int size)
{
    if (buffer && size > 0)
        std::snprintf(buffer, size_t(size), "unavailable (debug tools not built)");
    return 0;
}

// ---- Stack profile -----------------------------------------------------------------------

void stack_profile_note(u32 frame, u32 kb)
{
    StackProfile& p = g_stack_profile;
    p.frame_now = frame;
    p.kb_now = kb;
    if (kb > p.max_kb)
        p.max_kb = kb;
    // seq counts every sample written, so its remainder is the next slot and sample 513 overwrites
    // slot 0. Frame 256 is recorded; frame 257 only updates the current values and the maximum.
    if (frame % STACK_PROFILE_STRIDE == 0)
        p.ring[p.seq++ % STACK_PROFILE_RING] = { frame, kb };
}

int stack_profile_json(char* buffer, int size)
{
    const StackProfile& p = g_stack_profile;
    const u32 count = p.seq < STACK_PROFILE_RING ? p.seq : STACK_PROFILE_RING;
    // A null buffer or a size below 1 prints into this one-byte scratch, so the calls below always
    // have a valid target.
    char scratch[1];
    char* out = buffer && size > 0 ? buffer : scratch;
    const size_t cap = buffer && size > 0 ? size_t(size) : 1;
    int n = std::snprintf(out, cap, "{\"now\":{\"f\":%u,\"kb\":%u},\"max_kb\":%u,\"stride\":%u,\"count\":%u,\"samples\":[",
        p.frame_now, p.kb_now, p.max_kb, u32(STACK_PROFILE_STRIDE), count);
    // An entry takes at most 33 characters, so the 48-byte reserve also leaves room for the
    // closing brackets and terminator. Samples run from oldest to newest: with seq 600 the first
    // is slot 88. When space runs out, count still gives the number held, not the number printed.
    for (u32 i = 0; i < count && n < int(cap) - 48; i++) {
        const auto& s = p.ring[(p.seq - count + i) % STACK_PROFILE_RING];
        n += std::snprintf(out + n, cap - size_t(n), "%s{\"f\":%u,\"kb\":%u}", i ? "," : "", s.frame, s.kb);
    }
    // If the header was already cut short, n exceeds cap, so the write position is clamped to the
    // last byte and only a terminator is written there.
    const size_t at = size_t(n) < cap ? size_t(n) : cap - 1;
    n += std::snprintf(out + at, cap - at, "]}");
    return n;
}
