// The boot's players, pads, input and audio (see startup_input_audio.h and
// startup_phases.h): which host device feeds each guest pad and how the ports present them,
// then on the window path SDL's hints and subsystems, the pad map rebuilt from input.ini
// beside the executable (written when missing), the keyboard bindings, the deadzones and the
// gamepads, and the audio device with its rate-adaptive buffer. Runs at every boot.
#include "host/startup/startup_input_audio.h"
#include "host/startup/startup_phases.h"

#include "host/host_paths.h"
#include "host/host_settings.h"
#include "host/startup/runtime_paths.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "platform/sdl/plat_sdl_present.h"
#include "runtime/media/audio/host_audio.h"
#include "runtime/ports/psx_keybinds.h"
#include "runtime/ports/sio_pad.h"

#include <cstdio>
#include <cstring>

namespace {

s32 clamp_deadzone(int v) { return v < 0 ? 0 : v > 32767 ? 32767 : v; }

} // namespace

void startup_player_device(PlayerInput& slot, const std::string& device)
{
    const std::string word = CorvaneV4::normalize_launcher_device(device);
    std::memset(slot.guid, 0, sizeof slot.guid);
    if (word.empty() || word == "none") {
        slot.kind = PSX_PLAYER_NONE;
    } else if (word == "keyboard") {
        slot.kind = PSX_PLAYER_KEYBOARD;
    } else {
        slot.kind = PSX_PLAYER_GAMEPAD;
        if (word != "auto" && word != "gamepad" && word != "controller")
            std::snprintf(slot.guid, sizeof slot.guid, "%s", trim_copy(device).c_str());
    }
}

void startup_players_and_pads(StartupState& st)
{
    for (int p = 0; p < 2; p++) {
        startup_player_device(g_players[p], st.pad_device[p]);
        g_players[p].mode = st.pad_mode[p];
        g_players[p].deadzone = st.deadzone[p];
    }
    if (st.netplay.enabled) {
        sio_netplay_canonicalize_session_pads(2);
        return;
    }
    const bool connected[2] = {dev_any_input_enabled() || g_players[0].kind != PSX_PLAYER_NONE,
                               g_players[1].kind != PSX_PLAYER_NONE};
    for (u32 port = 0; port < 2; port++) {
        sio_set_pad_connected(port, connected[port]);
        int mode = g_players[port].mode;
        if (sio_pad_on_multitap(port) && !sio_get_multitap_analog())
            mode = 2;
        sio_set_pad_analog(port, mode == 1, 128, 128, 128, 128);
        sio_set_pad_config_capable(port, mode != 2);
    }
}

int startup_input_set_up(StartupState& st, const char* argv0)
{
    plat_sdl_set_hint("SDL_RENDER_SCALE_QUALITY", g_video_aa ? "1" : "0");
    // The joystick hints are the input layer's; SDL3's enhanced-reports hint has no SDL2 form.
    if (!plat_sdl_video_init() || !plat_sdl_input_init()) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", plat_sdl_error());
        return 0;
    }
    // A window nobody can see is no window (a hidden one is never seen anyway).
    if (plat_sdl_video_unseen() && !g_hidden_window) {
        std::fputs("corvane: no display to open a window on (DISPLAY and WAYLAND_DISPLAY name none that "
                   "answers); run with --headless for no window\n",
                   stderr);
        return 0;
    }
    psx_input_ini_load((exe_dir_from_argv(argv0) / "input.ini").string().c_str());
    psx_keybinds_init(argv0);
    const s32 fallback = st.global_deadzone < 0 ? 3277 : clamp_deadzone(st.global_deadzone);
    for (int p = 0; p < 2; p++)
        g_players[p].deadzone = st.deadzone[p] < 0 ? fallback : clamp_deadzone(st.deadzone[p]);
    controller_deadzone = g_players[0].deadzone;
    refresh_player_devices();
    return 1;
}

void startup_audio_set_up(StartupState& st) { sdl_audio_startup(int(st.audio_buffer_ms), 0); }
