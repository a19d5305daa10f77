// The host frame's event drain: the window close, leaving a netplay match, the keyboard
// hotkeys with their toasts, gamepad hot-plug; the fast-forward latch and the FPS readout
// switch the hotkeys flip. Owns the latch, the multiplier and the readout state.
#include "host/frame/host_frame.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/diag/psx_crash_trace.h"
#include "host/host_keymap.h"
#include "host/host_osd.h"
#include "host/host_settings.h"
#include "host/present/host_frontend.h"
#include "host/present/present.h"
#include "host/present/shutdown_runtime.h"
#include "host/startup/netplay_glue.h"
#include "netplay/session/netplay.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/media/cdrom/cdrom_roster.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/psx_local_mouse.h"
#include "runtime/snapshot/savestate.h"

// Events are taken until SDL's queue is empty, and the local mouse gets the first look at each
// one. Key presses go to key_down, whose false result travels out through drain_host_events and
// ends the drain with the remaining events still queued. Once a key has opened the save-state
// menu, the rest of that drain is routed to the menu instead. The latch and the readout switch are
// plain globals that the toggle functions flip, each confirming the change with a toast. Both
// settings from switches are read on first use.
int g_manual_turbo_latched;
std::string s_fps_base_title;
u64 s_fps_last_time, s_fps_last_frame;

namespace {
int s_fps_telemetry_enabled = -1;

void toast(const char* text, int ms) { host_osd_push(text, ms); }

[[noreturn]] void window_close_exit(void)
{
    // The origin is recorded before shutdown starts, so it is already in place while the teardown
    // runs.
    psx_crash_trace_set_exit_origin("sdl_window_close");
    shutdown_runtime();
    std::exit(0);
}

bool is_ctrl_c(const PlatSdlInputEvent& e)
{
    return e.keycode == 'c' && (e.mods & PLAT_SDL_MOD_CTRL) != 0;
}

void cd_reinsert(void)
{
    std::fputs("[DEBUG] Forzando reinserci\xC3\xB3n de CD...\n", stdout);
    std::fflush(stdout);
    debug_force_cd_reinsert();
    toast("CD reinsert", 1500);
}

bool match(int action, const PlatSdlInputEvent& e)
{
    return host_keymap_match_event(action, e.keycode, e.scancode, e.mods);
}

void toggle_fullscreen(void)
{
    const int was = psx_window_fullscreen_mode();
    // Any fullscreen mode goes back to windowed (0). From windowed, the configured mode is used
    // when there is one: g_fullscreen 2 asks for 2, while 0 falls back to 1.
    const int want = was != 0 ? 0 : (g_fullscreen >= 1 ? g_fullscreen : 1);
    const int rc = psx_window_fullscreen_set(sdl_window, want);
    toast(rc != 0 ? "Fullscreen change failed" : was != 0 ? "Windowed" : "Fullscreen", 1500);
}

// Returns false when a netplay soft exit was requested.
bool key_down(const PlatSdlInputEvent& e)
{
    // Escape is tested before the hotkeys, so during a match it leaves the match whatever else is
    // bound to it. Outside a match it falls through to the bindings below.
    if (e.keycode == PLAT_SDL_KEY_ESCAPE && psx_netplay_active()) {
        netplay_soft_exit("netplay_escape");
        return false;
    }
    // These actions flip something, so an auto-repeat would undo the press while the key is held.
    // The first match wins and returns, which makes the order of the tests the priority between
    // overlapping bindings.
    if (!e.repeat) {
        if (match(HOST_KEYMAP_REWIND, e)) {
            psx_local_mouse_reset();
            psx_rewind_toggle();
            return true;
        }
        if (match(HOST_KEYMAP_SAVESTATE_MENU, e)) {
            psx_local_mouse_reset();
            savestate_menu_toggle(e.keycode);
            return true;
        }
        if (is_ctrl_c(e)) {
            cd_reinsert();
            return true;
        }
        if (match(HOST_KEYMAP_TURBO_TOGGLE, e)) {
            fast_forward_toggle_flip();
            return true;
        }
        if (match(HOST_KEYMAP_CAPTURE_MARK, e)) {
            toast("Capture mark needs a debug-tools build", 2000);
            return true;
        }
        if (match(HOST_KEYMAP_DISPLAY_PERF, e)) {
            fps_telemetry_toggle();
            return true;
        }
        if (match(HOST_KEYMAP_SCANLINES, e)) {
            psx_video_set_scanlines(!g_video_scanlines, g_video_scanline_strength);
            char text[32];
            // The flag is read again after the call, so the toast reports the setting as it now
            // stands.
            std::snprintf(text, sizeof text, "Scanlines %s", g_video_scanlines ? "on" : "off");
            toast(text, 1200);
            return true;
        }
    } else if (is_ctrl_c(e)) {
        cd_reinsert();
        return true;
    }
    // Volume accepts auto-repeat, so holding the key keeps moving it in steps of 5. Fullscreen
    // excludes repeats itself because it sits outside the block above.
    if (match(HOST_KEYMAP_VOLUME_UP, e))
        host_volume_adjust(5);
    else if (match(HOST_KEYMAP_VOLUME_DOWN, e))
        host_volume_adjust(-5);
    else if (!e.repeat && match(HOST_KEYMAP_FULLSCREEN, e))
        toggle_fullscreen();
    return true;
}

void gamepad_removed(s32 id)
{
    // A pad that neither of the first two players uses can vanish without disturbing them.
    // Otherwise the handles are closed first and the devices are then assigned afresh.
    if (id == g_players[0].instance_id || id == g_players[1].instance_id) {
        close_controller();
        refresh_player_devices();
    }
}
} // namespace

bool drain_host_events(void)
{
    PlatSdlInputEvent e;
    const SDL_Event* raw = nullptr;
    bool to_menu = false;
    while (plat_sdl_poll_event(&e, &raw)) {
        // An event the mouse consumes goes no further, neither to the hotkeys nor to the menu.
        if (psx_local_mouse_event(*raw))
            continue;
        // The events queued behind the key that opened the save-state menu are the menu's.
        if (to_menu) {
            savestate_menu_event(e);
            continue;
        }
        switch (e.kind) {
        case PLAT_SDL_EVENT_QUIT:
            if (psx_netplay_active()) {
                netplay_soft_exit("sdl_window_close");
                return false;
            }
            // No break is needed, because window_close_exit is noreturn and control cannot reach
            // the next case.
            window_close_exit();
        case PLAT_SDL_EVENT_KEY_DOWN:
            if (!key_down(e))
                return false;
            // Checked after the key is handled, so the opening key itself goes to key_down and
            // only the events behind it go to the menu.
            to_menu = savestate_menu_open != 0;
            break;
        case PLAT_SDL_EVENT_GAMEPAD_ADDED:
            refresh_player_devices();
            break;
        case PLAT_SDL_EVENT_GAMEPAD_REMOVED:
            gamepad_removed(e.gamepad_id);
            break;
        default:
            break;
        }
    }
    return true;
}

int manual_fast_forward_multiplier(void)
{
    static int value = -2;
    // The parser returns -1, 2 to 16 or 4, so -2 can mark "not read yet" without clashing with a
    // real value. Later changes to the switch have no effect.
    if (value == -2)
        value = fast_forward_multiplier_parse(psx_switch_text("PSX_FAST_FORWARD_SPEED"));
    return value;
}

void fast_forward_toggle_flip(void)
{
    g_manual_turbo_latched = !g_manual_turbo_latched;
    if (!g_manual_turbo_latched) {
        toast("Fast forward: off", 900);
        return;
    }
    fast_forward_toast(" (locked)");
}

void fast_forward_toast(const char* suffix)
{
    const int m = manual_fast_forward_multiplier();
    char text[48];
    if (m < 0)
        std::snprintf(text, sizeof text, "Fast forward: max%s", suffix);
    else
        std::snprintf(text, sizeof text, "Fast forward: %dx%s", m, suffix);
    toast(text, 900);
}

int fps_telemetry_enabled(void)
{
    // -1 means undecided. The switch is consulted once, and after that only the toggle changes the
    // value.
    if (s_fps_telemetry_enabled < 0)
        s_fps_telemetry_enabled = psx_switch_on("PSX_FPS_TELEMETRY");
    return s_fps_telemetry_enabled;
}

void fps_telemetry_toggle(void)
{
    // Going through the getter settles the -1 state first, so the very first toggle inverts the
    // switch's value.
    s_fps_telemetry_enabled = !fps_telemetry_enabled();
    s_fps_last_time = s_fps_last_frame = 0;
    if (!s_fps_telemetry_enabled) {
        // The title must be put back before the clear at the end of this function. An empty base
        // title means there is nothing to restore.
        if (sdl_window && !s_fps_base_title.empty())
            plat_sdl_window_set_title(sdl_window, s_fps_base_title.c_str());
        host_osd_set_status(nullptr);
        toast("FPS readout off", 1500);
    } else {
        toast("FPS readout on", 1500);
    }
    s_fps_base_title.clear();
}
