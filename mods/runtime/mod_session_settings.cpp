// Host settings a plugin requests for the running session: each request checks its
// arguments, stores the value in the host variable that start-up and presentation read, and
// says on standard output what it selected or on standard error what it rejected. The
// mod-owned variables live here; start-up's session reset (reset_mod_owned_state) puts every
// one back before the plugins are activated again. Main thread only.
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/mod_session.h"

#include "host/frame/host_frame.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "host/present/present.h"
#include "host/startup/startup_state.h"
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_play.h"
#include "render/gl/gl_present.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/ports/pad_capture.h"
#include "runtime/snapshot/savestate.h"

#include <cstdio>

// One slot per player, zeroed at load, so `set` stays 0 until a request fills the slot.
ModRumble g_mod_rumble[2];
// Zero is a valid filter, so -1 has to stand for no request.
int g_mod_texfilter = -1;
// Works as a flag: the setter stores 1 whatever the rate, so an uncapped request (rate 0) still
// differs from no request. The pacing itself goes into the frame-period variables.
int g_mod_native_vblank_rate;
int g_mod_load_wall_multiplier = -1, g_mod_load_release_frames = -1;
int g_mod_disc_speed_divisor = -1, g_mod_disc_instant_rate = -1;

namespace {

constexpr int k_renderer_opengl = 1;
// Zero means no request. Other files reach this only through the request and reset functions
// below.
u32 s_requested_lines;

// Each side 1-99 and no narrower than 4:3.
bool aspect_ok(u32 w, u32 h) { return w >= 1 && w <= 99 && h >= 1 && h <= 99 && u64(w) * 3 >= u64(h) * 4; }

// A rate of 0 (uncapped or the display's) or 60-1000.
bool rate_ok(u32 rate) { return rate == 0 || (rate >= 60 && rate <= 1000); }

// The comma expression flushes the message and yields the setter's failure result, so a setter can
// report and return in one statement.
int rejected(void) { return std::fflush(stderr), 0; }
int selected(void) { return std::fflush(stdout), 1; }

} // namespace

void psx_mod_set_texture_filter(int filter)
{
    // An out-of-range filter is dropped silently and the previous choice stays.
    if (filter < 0 || filter > 2)
        return;
    g_mod_texfilter = filter;
    // The renderer is told at once, besides the stored value.
    gr_set_texture_filter(unsigned(filter));
}

int psx_mod_allow_direct_shortcut(uint32_t shortcut)
{
    if (shortcut > 3)
        return 0;
    // Permissions add up: allowing 0 and then 2 sets bits 0 and 2, value 5. The range check above
    // keeps the shift within four bits, and this function cannot withdraw a permission.
    g_direct_shortcut_allowed |= 1u << shortcut;
    return 1;
}

int psx_mod_set_rewind_blocked(int blocked)
{
    psx_rewind_set_title_blocked(blocked ? 1 : 0);
    return 1;
}

int psx_mod_set_savestate_blocked(int blocked)
{
    savestate_set_title_blocked(blocked ? 1 : 0);
    return 1;
}

int psx_mod_set_host_rumble(uint32_t player, uint32_t on, uint32_t strength)
{
    if (player > 1)
        return 0;
    // In netplay `player` arrives as a port number and leaves as a local pad index. A request for
    // the other side's port, or one made during resimulation, still returns 1, so the plugin
    // cannot tell that it was dropped.
    if (psx_netplay_active()) {
        // Only the local side's own pad rumbles, and never again while frames are replayed; it
        // is the pad of the local input player that feeds this port.
        if (psx_netplay_is_resimulating() || s32(player) != psx_netplay_local_slot())
            return 1;
        // If local input player 0 feeds port 1, a request for player 1 lands in slot 0. An input
        // player other than 0 or 1 also falls back to slot 0, which keeps the index inside the
        // array.
        const int input = psx_netplay_input_player();
        player = input == 0 || input == 1 ? u32(input) : 0;
    }
    // The whole record is replaced, so a new request restarts the time window from the current
    // vblank. A strength of 300 is stored as 255 rather than wrapping in the byte.
    g_mod_rumble[player] = {u8(on ? 1 : 0), u8(strength > 255 ? 255 : strength), 1, u32(g_rumble_vblank)};
    return 1;
}

int psx_mod_set_widescreen_hud_size(uint32_t proportional)
{
    if (proportional > 1)
        return 0;
    gpu_ws_set_auto_ui_proportional(int(proportional));
    return 1;
}

int psx_mod_set_fixed_display_aspect(uint32_t w, uint32_t h)
{
    // The check multiplies across to avoid division: 4:3 gives 12 >= 12 and passes, 5:4 gives 15
    // >= 16 and fails. 100:75 fails too, because each side is limited to 99.
    if (!aspect_ok(w, h)) {
        std::fprintf(stderr, "corvane: mod rejected invalid display aspect %u:%u\n", w, h);
        return rejected();
    }
    g_video_aspect_num = int(w);
    g_video_aspect_den = int(h);
    // Fixed and adaptive views exclude each other, so the later of the two calls wins.
    g_ws_adaptive_view = 0;
    std::printf("corvane: mod selected fixed display aspect %u:%u\n", w, h);
    return selected();
}

int psx_mod_set_adaptive_display_aspect(uint32_t w, uint32_t h)
{
    // 0:0 is the one pair accepted outside the aspect rule and means no upper limit; 0:9 is still
    // rejected.
    if (!(w == 0 && h == 0) && !aspect_ok(w, h)) {
        std::fprintf(stderr, "corvane: mod rejected invalid adaptive display aspect %u:%u\n", w, h);
        return rejected();
    }
    // The current aspect is left alone and serves as the starting shape, so a fixed aspect set
    // earlier in the session carries over as the initial one.
    g_ws_adaptive_view = 1;
    g_ws_adaptive_max_num = int(w);
    g_ws_adaptive_max_den = int(h);
    // Testing the width is enough, since a zero width gets past the check above only as part of
    // 0:0.
    if (w == 0)
        std::printf("corvane: mod selected adaptive display aspect (initial %d:%d, fit to window, no upper aspect "
                    "limit)\n",
                    g_video_aspect_num, g_video_aspect_den);
    else
        std::printf("corvane: mod selected adaptive display aspect (initial %d:%d, range 4:3 through %u:%u)\n",
                    g_video_aspect_num, g_video_aspect_den, w, h);
    return selected();
}

int psx_mod_set_native_vblank_rate(uint32_t rate)
{
    if (!rate_ok(rate)) {
        std::fprintf(stderr, "corvane: mod rejected invalid native VBlank rate %u FPS\n", rate);
        return rejected();
    }
    g_mod_native_vblank_rate = 1;
    // Rate 0 must not reach the division; its period of 0 means no pacing. A rate of 60 gives
    // 16.6667 ms.
    const double period = rate == 0 ? 0.0 : 1000.0 / double(rate);
    g_guest_frame_period_ms = g_frame_period_ms = period;
    // Vsync would hold presents to the display's refresh, which may be slower than the requested
    // rate. At exactly 60 the user's vsync setting is kept.
    if (rate == 0 || rate > 60)
        g_video_vsync = 0;
    if (rate == 0)
        std::printf("corvane: mod selected uncapped native guest VBlank pacing\n");
    else
        std::printf("corvane: mod selected native guest VBlank pacing at %u FPS (%.4f ms/frame)\n", rate, period);
    return selected();
}

int psx_mod_set_frame_interpolation(uint32_t fps)
{
    if (!rate_ok(fps)) {
        std::fprintf(stderr, "corvane: mod rejected invalid interpolated frame rate %u FPS\n", fps);
        return rejected();
    }
    // Interpolation switches the session to the OpenGL renderer, whatever was configured. Unlike
    // the native vblank rate, it leaves both frame periods untouched.
    g_video_renderer = k_renderer_opengl;
    g_video_vsync = 0;
    g_frame_interpolation = 1;
    g_frame_interpolation_fps = int(fps);
    if (fps == 0)
        std::printf("corvane: mod selected display-refresh presentation-only temporal blending; guest timing "
                    "remains stock (no motion vectors)\n");
    else
        std::printf("corvane: mod selected presentation-only temporal blending at %u presents/s; guest timing "
                    "remains stock (no motion vectors)\n",
                    fps);
    return selected();
}

int psx_mod_set_frame_interpolation_blend(uint32_t blend)
{
    static const char* const k_names[] = {"linear crossfade", "motion-adaptive clarity",
                                          "hold (render passes supply in-between frames)"};
    // This limit also bounds the index into k_names, so the two must change together.
    if (blend > 2) {
        std::fprintf(stderr, "corvane: mod rejected invalid frame-interpolation blend %u\n", blend);
        return rejected();
    }
    // Choosing a blend does not turn interpolation on; psx_mod_set_frame_interpolation does that.
    g_frame_interpolation_blend = int(blend);
    gl_renderer_set_interpolation_blend(int(blend));
    std::printf("corvane: frame-interpolation blend = %s\n", k_names[blend]);
    return selected();
}

int psx_mod_set_frame_interpolation_source(uint32_t source)
{
    if (source > 1) {
        std::fprintf(stderr, "corvane: mod rejected invalid frame-interpolation source %u\n", source);
        return rejected();
    }
    g_frame_interpolation_source = int(source);
    std::printf("corvane: frame-interpolation source = %s\n", source ? "guest frame flips" : "every guest VBlank");
    return selected();
}

int psx_mod_set_auto_skip_fmv(int on)
{
    // Only exactly 0 or 1 is accepted here, whereas the rewind and savestate blocks take any
    // non-zero value as on.
    if (on != 0 && on != 1) {
        std::fprintf(stderr, "corvane: mod rejected invalid auto-skip-FMV value %d\n", on);
        return rejected();
    }
    g_auto_skip_fmv = on;
    std::printf("corvane: mod %s automatic FMV skipping\n", on ? "enabled" : "disabled");
    return selected();
}

int psx_mod_set_bezel_artwork(const char* path)
{
    if (!path || !*path) {
        std::fprintf(stderr, "corvane: mod rejected empty bezel artwork path\n");
        return rejected();
    }
    // Only a null or empty path is refused. Whether the file exists is not checked at this point.
    g_bezel_path = path;
    g_video_renderer = k_renderer_opengl;
    std::printf("corvane: mod selected bezel artwork %s\n", path);
    return selected();
}

int psx_mod_set_load_acceleration(uint32_t multiplier, uint32_t release_frames)
{
    // Both limits are inclusive, and 0 passes for either value: a multiplier of 0 is the uncapped
    // setting, not a missing one.
    if (multiplier > 1024 || release_frames > 60) {
        std::fprintf(stderr, "corvane: mod rejected load acceleration (multiplier %u, release frames %u)\n",
                     multiplier, release_frames);
        return rejected();
    }
    g_mod_load_wall_multiplier = int(multiplier);
    g_mod_load_release_frames = int(release_frames);
    return 1;
}

int psx_mod_set_disc_speed(uint32_t divisor, uint32_t instant_budget)
{
    // Divisor 0 selects instant reads and needs a budget of 1 to 256, so (0, 0) is rejected. With
    // a divisor of 1 to 1024 the budget is not examined: (4, 500) is accepted and stored as
    // divisor 4 with no instant reads.
    const bool ok = divisor == 0 ? instant_budget >= 1 && instant_budget <= 256 : divisor <= 1024;
    if (!ok) {
        std::fprintf(stderr, "corvane: mod rejected disc speed (divisor %u, instant budget %u)\n", divisor,
                     instant_budget);
        return rejected();
    }
    if (divisor == 0) {
        g_mod_disc_speed_divisor = 0;
        g_mod_disc_instant_rate = int(instant_budget);
    } else {
        g_mod_disc_speed_divisor = int(divisor);
        // Clears any budget left by an earlier instant-read request.
        g_mod_disc_instant_rate = -1;
    }
    return 1;
}

int psx_mod_set_controller_mode_override(uint32_t player, uint32_t mode)
{
    if (player > 1 || mode < 1 || mode > 2) {
        std::fprintf(stderr, "corvane: mod rejected controller-mode override (player %u, mode %u)\n", player, mode);
        return rejected();
    }
    g_mod_controller_mode_override[player] = s32(mode);
    return 1;
}

int psx_mod_set_controller_presentation_policy(uint32_t player, PsxModControllerPolicyFn callback,
                                               uint32_t initial_mode, uint32_t configurable)
{
    if (player > 1 || !callback || initial_mode < 1 || initial_mode > 2) {
        std::fprintf(stderr, "corvane: mod rejected controller-presentation policy (player %u, initial mode %u)\n",
                     player, initial_mode);
        return rejected();
    }
    // The callback is stored, not called, and a later policy for the same player replaces this one
    // whole.
    g_mod_controller_policy[player] = {callback, s32(initial_mode), configurable ? 1 : 0};
    return 1;
}

int psx_mod_set_internal_resolution(uint32_t lines)
{
    // 0 withdraws the request; other values outside 120 to 8192 are refused without a message.
    if (lines != 0 && (lines < 120 || lines > 8192))
        return 0;
    s_requested_lines = lines;
    return 1;
}

int psx_mod_internal_resolution_request(void) { return int(s_requested_lines); }

void psx_mod_internal_resolution_reset(void) { s_requested_lines = 0; }

std::vector<PsxModFrameHookFn>& mod_frame_hooks(void)
{
    // Built on first use, so a hook registered from another file's static initialiser finds the
    // list constructed.
    static std::vector<PsxModFrameHookFn> hooks;
    return hooks;
}

void mod_register_frame_hook(PsxModFrameHookFn callback)
{
    // A null callback is ignored. Duplicates are kept, so a hook registered twice runs twice per
    // frame.
    if (callback)
        mod_frame_hooks().push_back(callback);
}

void mod_runtime_run_frame_hooks(void)
{
    // A hook must not register another hook from here, because push_back may move the elements
    // this loop is walking.
    for (PsxModFrameHookFn hook : mod_frame_hooks())
        hook();
}
