// reset_mod_owned_state: at the start of every session each host setting a mod may own goes
// back to the host's own value, then the committed plan's plugins are activated again, so a
// session never inherits what the previous one's plugins chose. The user's vsync,
// interpolation, movie skip and frame periods are captured by the first call of the process
// (the baseline) and restored from it by every later one. Main thread only.
#include "host/startup/startup_mod_session.h"

#include "host/frame/host_frame.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "host/present/present.h"
#include "host/startup/netplay_glue.h"
#include "host/startup/startup_state.h"
#include "mods/runtime/mod_guest_hooks.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/mod_session.h"
#include "mods/runtime/pad_ext.h"
#include "render/pipeline/render_pass.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/dispatch/psx_draw_clamp.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gte/pgxp.h"
#include "runtime/media/cdrom/cdrom_turbo.h"
#include "runtime/ports/pad_capture.h"
#include "runtime/ports/psx_local_mouse.h"
#include "runtime/snapshot/savestate.h"

#include <cstdio>

namespace {

// Returns the settings a mod may change to the host's values at each session start, then lets the
// plugins choose again. reset_mod_owned_state clears the override globals, captures or restores
// the baseline, resets the presentation hooks and only then activates the plugins, whose requests
// it reads from the same globals. The baseline therefore has to be captured before activation, or
// a plugin's choice would pass for the user's. Two further functions let callers restore the
// baseline or capture it anew between sessions.
struct ModOwnedBaseline {
    bool captured;
    int vsync, interpolation, interpolation_fps, auto_skip_fmv;
    double guest_frame_period_ms, frame_period_ms;
};
ModOwnedBaseline g_mod_owned_baseline;

// In the controller mode overrides -1 means that no plugin chose one; reset_mod_owned_state tests
// for exactly that after activation.
void reset_pads_and_blocks(void)
{
    g_mod_controller_mode_override[0] = g_mod_controller_mode_override[1] = -1;
    mod_controller_source_reset();
    mod_pad_transform_reset();
    g_direct_shortcut_allowed = 0;
    g_mod_rumble[0] = g_mod_rumble[1] = {};
    g_p1_claimed_buttons = 0;
    psx_rewind_set_title_blocked(0);
    savestate_set_title_blocked(0);
}

void reset_loads_and_requests(void)
{
    g_mod_controller_policy[0] = g_mod_controller_policy[1] = {nullptr, 1, 0};
    // Here too -1 means no request. It cannot be 0, since a wall multiplier of 0 is a real choice:
    // uncapped loading.
    g_mod_load_wall_multiplier = g_mod_load_release_frames = -1;
    g_mod_disc_speed_divisor = g_mod_disc_instant_rate = -1;
    // Goes back to the configured value, because apply_load_acceleration overwrites the live
    // switch.
    g_turbo_audio_sink_enabled = g_turbo_audio_sink_config_enabled;
    g_turbo_load_wall_multiplier = 0;
    g_turbo_load_release_frames = 6;
    g_turbo_loads_enabled = 0;
    psx_mod_internal_resolution_reset();
    psx_local_mouse_clear();
}

// Copies the live globals as they stand and sets captured, so it must run while they hold the
// user's values.
void capture_baseline(void)
{
    g_mod_owned_baseline = {true,           g_video_vsync,           g_frame_interpolation, g_frame_interpolation_fps,
                            g_auto_skip_fmv, g_guest_frame_period_ms, g_frame_period_ms};
}

void restore_baseline(void)
{
    const ModOwnedBaseline& b = g_mod_owned_baseline;
    g_video_vsync = b.vsync;
    g_frame_interpolation = b.interpolation;
    g_frame_interpolation_fps = b.interpolation_fps;
    g_auto_skip_fmv = b.auto_skip_fmv;
    // The frame periods go back only if a mod had switched to the native vblank rate; otherwise
    // their current values are kept. The flag is cleared after this test, since clearing it first
    // would skip the restore.
    if (g_mod_native_vblank_rate) {
        g_guest_frame_period_ms = b.guest_frame_period_ms;
        g_frame_period_ms = b.frame_period_ms;
    }
    g_mod_native_vblank_rate = 0;
}

void reset_pacing(void)
{
    // The first session has nothing to undo and records the values; later sessions undo what the
    // previous plugins set.
    if (!g_mod_owned_baseline.captured)
        capture_baseline();
    else
        restore_baseline();
    g_mod_texfilter = -1;
    // The renderer holds its own copy of the filter, so clearing the override is not enough: the
    // user's filter is sent again.
    gr_set_texture_filter(unsigned(g_video_texfilter));
}

// Clears every scene predicate to null and each presentation switch to its start value, so no
// callback of a plugin from the last session is still called.
void reset_presentation(void)
{
    g_ws_adaptive_view = 0;
    g_ws_adaptive_max_num = 16;
    g_ws_adaptive_max_den = 9;
    gpu_ws_set_auto_ui_proportional(g_ws_auto_ui_proportional_cfg);
    psx_mod_set_world_scene_predicate(nullptr);
    gpu_ws_set_native_scene_predicate(nullptr);
    psx_mod_set_retained_scene_predicate(nullptr);
    psx_mod_set_native_wide_projection_correction(0);
    gpu_ws_set_adaptive_backdrop_preload(0);
    psx_mod_set_draw_distance_clamp(0);
    psx_mod_set_guest_cycle_scale_gate(0);
    g_bezel_path.clear();
    g_frame_interpolation_blend = 0;
    g_frame_interpolation_source = 0;
    psx_pgxp_session_reset();
    render_pass_reset_session();
}

// Start-up takes the load acceleration a plugin chose during activation.
void apply_load_acceleration(void)
{
    // A negative multiplier means no plugin asked, and the values from reset_loads_and_requests
    // stand.
    if (g_mod_load_wall_multiplier < 0)
        return;
    g_turbo_loads_enabled = 1;
    g_turbo_load_wall_multiplier = g_mod_load_wall_multiplier;
    g_turbo_load_release_frames = g_mod_load_release_frames;
    // The audio sink is on only above 1x: a multiplier of 2 enables it, while 0 (uncapped) and 1
    // leave it off.
    g_turbo_audio_sink_enabled = g_mod_load_wall_multiplier > 1 ? 1 : 0;
    if (g_mod_load_wall_multiplier == 0)
        std::printf("corvane: mod selected uncapped load acceleration (%d release frames)\n",
                    g_mod_load_release_frames);
    else
        std::printf("corvane: mod selected %dx load acceleration (%d release frames)\n", g_mod_load_wall_multiplier,
                    g_mod_load_release_frames);
    std::fflush(stdout);
}

// A title netplay profile offering aspects fixes the match's display aspect: 21:9, 16:9 or
// 4:3 for the chosen index, through the same rule and lines as a mod's own request.
void apply_netplay_profile_aspect(bool netplay)
{
    // Offline sessions and profiles with an empty aspect mask keep the aspect as it is.
    const ZUDIvaNetplayProfile* profile = psx_mod_netplay_profile();
    if (!netplay || !profile || profile->aspect_mask == 0)
        return;
    // An index other than 1 or 2 falls to 4:3, so an unset choice still gives the match a fixed
    // aspect.
    const int index = psx_mod_netplay_aspect();
    if (index == 2)
        psx_mod_set_fixed_display_aspect(21, 9);
    else if (index == 1)
        psx_mod_set_fixed_display_aspect(16, 9);
    else
        psx_mod_set_fixed_display_aspect(4, 3);
}

} // namespace

// Writes plugin controller modes into the caller's pad_mode. On false the host values are already
// reset, but no plugin was activated and pad_mode is untouched.
bool reset_mod_owned_state(int pad_mode[2], bool netplay)
{
    // Read before reset_pacing, which sets captured on the first call and would make that call
    // look like a later one.
    const bool later = g_mod_owned_baseline.captured;
    reset_pads_and_blocks();
    reset_loads_and_requests();
    reset_pacing();
    // The first session skips these, so a RAM size request or bank resolver set before it is not
    // cleared here.
    if (later) {
        psx_ram_reset_size_request();
        psx_mod_set_texture_bank_resolver(nullptr);
        psx_mod_set_texture_bank_batching(0);
    }
    reset_presentation();
    if (!mod_texture_banks_reset_session() || !psx_mod_memory_reset_session()) {
        std::fputs("corvane: cannot reset enhancement resources at session start\n", stderr);
        std::fflush(stderr);
        return false;
    }
    gpu_ws_set_local_view_only(netplay && CorvaneV4::mod_runtime_netplay_view_active() ? 1 : 0);
    // Everything above must come first, or the resets would wipe out what the plugins set;
    // everything below reads or adds to their choices.
    CorvaneV4::mod_runtime_activate_plugins();
    apply_netplay_profile_aspect(netplay);
    apply_netplay_local_viewport_aspect(netplay);
    // Only a pad with an override changes: with overrides {-1, 1}, pad 0 keeps its mode and pad 1
    // gets 1.
    for (int p = 0; p < 2; ++p)
        if (g_mod_controller_mode_override[p] >= 0)
            pad_mode[p] = g_mod_controller_mode_override[p];
    apply_load_acceleration();
    return true;
}

// Before the first session there is no baseline, and restoring would write zeros over the user's
// values.
void mod_owned_baseline_restore(void)
{
    if (g_mod_owned_baseline.captured)
        restore_baseline();
}

// Takes over settings the user changed between sessions. Plugin values still in force would be
// captured too, so they have to be restored first. Before the first session nothing is needed, as
// that session captures by itself.
void mod_owned_baseline_take_user_values(void)
{
    if (g_mod_owned_baseline.captured)
        capture_baseline();
}

// Clears captured as well, so the next reset behaves like the first of a process.
void reset_mod_owned_baseline_for_tests(void) { g_mod_owned_baseline = {}; }
