// The save-state menu and the rewind browser while the guest is paused: the menu's open,
// close and submit, the two blocking loops with their event handling and held navigation,
// the repaint of the held picture with the overlays, and the input guard that keeps the
// confirming key or button from the game after a close or a load. Owns the menu state and
// the host frame's clock.
#include "host/frame/host_frame.h"

#include <cstdio>
#include <cstdlib>

#include "host/diag/freeze_heartbeat.h"
#include "host/diag/psx_crash_trace.h"
#include "host/host_keymap.h"
#include "host/host_osd.h"
#include "host/host_osd_sdl.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "host/present/present.h"
#include "host/present/present_stage.h"
#include "host/present/shutdown_runtime.h"
#include "mods/runtime/mod_runtime.h"
#include "netplay/session/netplay.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "render/gl/gl_present.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/core/irq/guest_cycle_profile.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/psx_keybinds.h"
#include "runtime/ports/psx_local_mouse.h"
#include "runtime/snapshot/savestate.h"

// While either pause loop runs, the guest does not advance; the loop handles window events,
// samples held input, repaints the last picture and sleeps briefly until its screen closes. Menu
// keys arrive as events, but direction keys only leave a request that the next navigation step
// turns into a slot change. Each change of the open flag or the slot is followed by publish, which
// hands both to the menu display. Leaving a loop arms the input guard, and
// savestate_input_guard_active later decides from time and held buttons when it ends.
u8 savestate_menu_open;
int savestate_menu_slot;

namespace {
// Slots are stored as 0 to 11 and shown to the player as 1 to 12.
constexpr int k_slots = 12;
constexpr u32 k_step_ms = 160;
constexpr u32 k_guard_min_ms = 90, k_guard_max_ms = 700;
constexpr s32 k_stick = 16000;
// Bit positions in the pad word. The word is active low, so a cleared bit means pressed; test it
// through down().
enum : u16 {
    PAD_SELECT = 1u << 0,
    PAD_R3 = 1u << 2,
    PAD_UP = 1u << 4,
    PAD_RIGHT = 1u << 5,
    PAD_DOWN = 1u << 6,
    PAD_LEFT = 1u << 7,
    PAD_CIRCLE = 1u << 13,
    PAD_CROSS = 1u << 14,
    PAD_SQUARE = 1u << 15,
};

// Keycode that opened the menu, or 0 once it has been released. While set, that key is ignored, so
// the press that opened the menu cannot also close it.
int savestate_menu_open_key;
// One pending direction step, -1 or 1, left by a key event and cleared by the next navigation
// step.
int savestate_menu_key_direction;
// Set on opening, and cleared once the pad shortcut is seen released, so a shortcut still held
// from opening does not count as a cancel.
u8 savestate_menu_ignore_toggle_release;

// Null in either pointer selects the SDL function.
u32 (*s_ticks)(void);
void (*s_delay)(u32 ms);

void delay_ms(u32 ms)
{
    if (s_delay)
        s_delay(ms);
    else
        plat_sdl_delay(ms);
}

const char* unavailable_text(void)
{
    // The mode check comes first, so a blocked title shows that reason even to a netplay guest. A
    // null result means the menu can be used.
    if (savestate_title_blocked() || !psx_mod_netplay_savestates_supported())
        return "SAVE STATES ARE UNAVAILABLE IN THIS GAME MODE";
    if (psx_netplay_active() && !psx_netplay_is_host())
        return "ONLY THE NETPLAY HOST CAN SAVE OR LOAD";
    return nullptr;
}

void publish(void)
{
    psx_savestate_menu_set_unavailable(unavailable_text());
    psx_savestate_menu_set_state(savestate_menu_open, savestate_menu_slot);
}

// Player 1's active-low pad word and the left stick's x (0 without a gamepad).
u16 p1_pad_word(s32* stick_x)
{
    const PlayerInput& p = g_players[0];
    *stick_x = 0;
    if (p.kind == PSX_PLAYER_GAMEPAD && p.gamepad) {
        *stick_x = plat_sdl_gamepad_axis(p.gamepad, PSX_AXIS_LEFTX);
        // A player's own deadzone wins when it is positive; zero or less falls back to the shared
        // one.
        const s32 dz = p.deadzone > 0 ? p.deadzone : controller_deadzone;
        return controller_pad_buttons(controller_map_for(p), p.gamepad, false, dz, g_p1_claimed_buttons);
    }
    if (p.kind == PSX_PLAYER_KEYBOARD)
        return psx_keybinds_pad_word(plat_sdl_keyboard_state(), 1);
    // All bits set means no button is down, so callers need no separate case for a player without
    // a device.
    return 0xFFFF;
}

bool down(u16 word, u16 bit) { return !(word & bit); }

void close_players_gamepads(void)
{
    for (PlayerInput& p : g_players) {
        // The motors are stopped while the handle is still open, since close_controller follows.
        // The rumble fields are cleared too, so no stale strength outlives the handle.
        if (p.gamepad && (p.rumble_small || p.rumble_large))
            plat_sdl_gamepad_rumble(p.gamepad, 0, 0, 0);
        p.rumble_small = p.rumble_large = p.rumble_known = 0;
    }
    close_controller();
    // No player may keep the id of a closed pad when the refresh assigns devices again.
    for (PlayerInput& p : g_players)
        p.instance_id = -1;
    refresh_player_devices();
}

[[noreturn]] void window_close_exit(void)
{
    psx_crash_trace_set_exit_origin("sdl_window_close");
    shutdown_runtime();
    std::exit(0);
}
} // namespace

void host_frame_exit_if_requested(void)
{
    // The pause loops hold up the frame body, so they make this check on each pass; otherwise a
    // request would wait until the player closed the screen.
    if (!psx_exit_requested())
        return;
    shutdown_runtime();
    std::exit(0);
}

namespace {

// The events both loops share: 1 when the event was one of them.
bool common_event(const PlatSdlInputEvent& e)
{
    if (e.kind == PLAT_SDL_EVENT_QUIT)
        window_close_exit();
    if (e.kind == PLAT_SDL_EVENT_GAMEPAD_REMOVED) {
        close_players_gamepads();
        return true;
    }
    if (e.kind == PLAT_SDL_EVENT_GAMEPAD_ADDED) {
        refresh_player_devices();
        return true;
    }
    return false;
}

void menu_key_down(const PlatSdlInputEvent& e)
{
    const s32 k = e.keycode;
    // Holding a key acts once. The opening key stays dead until its release reaches
    // savestate_menu_event.
    if (e.repeat || (savestate_menu_open_key && k == savestate_menu_open_key))
        return;
    if (k >= '1' && k <= '9') {
        savestate_menu_slot = k - '1';
        publish();
    } else if (k == '0' || k == '-' || k == '=') {
        // These keys continue the digit row past 9: 0, - and = choose stored slots 9, 10 and 11,
        // shown as 10, 11 and 12.
        savestate_menu_slot = k == '0' ? 9 : k == '-' ? 10 : 11;
        publish();
    } else if (host_keymap_match_event(HOST_KEYMAP_SAVESTATE_MENU, k, e.scancode, e.mods)
               || k == PLAT_SDL_KEY_ESCAPE || k == PLAT_SDL_KEY_BACKSPACE) {
        savestate_menu_close();
    } else if (k == PLAT_SDL_KEY_LEFT || k == PLAT_SDL_KEY_UP) {
        // The slot is not moved here. Leaving a request lets the navigation step apply one repeat
        // rule to keyboard, pad and stick alike.
        savestate_menu_key_direction = -1;
    } else if (k == PLAT_SDL_KEY_RIGHT || k == PLAT_SDL_KEY_DOWN) {
        savestate_menu_key_direction = 1;
    } else if (k == PLAT_SDL_KEY_RETURN || k == PLAT_SDL_KEY_SPACE) {
        // Plain Enter or Space loads, and with Shift it saves.
        savestate_menu_submit((e.mods & PLAT_SDL_MOD_SHIFT) != 0);
    } else if (k == 'l') {
        savestate_menu_submit(0);
    } else if (k == 's') {
        savestate_menu_submit(1);
    }
}

void loop_enter(void)
{
    // Every loop_enter needs its loop_exit, or the freeze heartbeat stays marked as paused after
    // the guest resumes.
    psx_local_mouse_begin(sdl_window, false);
    psx_local_mouse_reset();
    freeze_heartbeat_set_paused(1);
}

void loop_exit(void)
{
    freeze_heartbeat_set_paused(0);
    psx_local_mouse_reset();
    // The key or button that closed the screen may still be down, so the guard is armed last, just
    // before control returns to the frame.
    savestate_input_guard_arm();
}
} // namespace

u32 host_frame_ticks(void) { return s_ticks ? s_ticks() : u32(plat_sdl_ticks_ms()); }

void host_frame_set_clock(u32 (*ticks_ms)(void), void (*delay)(u32 ms))
{
    s_ticks = ticks_ms;
    s_delay = delay;
}

void savestate_input_guard_arm(void)
{
    const u32 now = host_frame_ticks();
    // Until the minimum the guard holds unconditionally; from there to the maximum it holds only
    // while something is pressed.
    g_savestate_input_guard_min_until = now + k_guard_min_ms;
    g_savestate_input_guard_max_until = now + k_guard_max_ms;
}

bool savestate_input_guard_active(void)
{
    // A maximum of 0 means the guard is off, which is why both ways of ending it zero the pair.
    if (!g_savestate_input_guard_max_until)
        return false;
    const u32 now = host_frame_ticks();
    // The signed difference keeps working when the 32-bit clock wraps: with a maximum of
    // 0xFFFFFFF0 and now at 0x10, it is 32, so the guard has expired. A plain comparison would
    // call it still running.
    if (s32(now - g_savestate_input_guard_max_until) >= 0) {
        g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
        return false;
    }
    if (s32(now - g_savestate_input_guard_min_until) < 0)
        return true;
    const u8* keys = plat_sdl_keyboard_state();
    // Enter, Space and L are menu confirm keys that need not be bound to the pad, so they are
    // tested beside player 1's bindings.
    bool held = keys[PLAT_SDL_SC_RETURN] || keys[PLAT_SDL_SC_KP_ENTER] || keys[PLAT_SDL_SC_SPACE] || keys[PLAT_SDL_SC_L]
        || psx_keybinds_pad_word(keys, 1) != 0xFFFF;
    if (!held) {
        // All connected pads are checked, not just the players' own, and the scan stops at the
        // first held button.
        SDL_Gamepad* pads[PSX_MAX_WALKED_GAMEPADS];
        const int n = psx_connected_gamepads(pads, PSX_MAX_WALKED_GAMEPADS);
        for (int i = 0; i < n && !held; i++)
            for (int b = 0; b < 26 && !held; b++)
                held = plat_sdl_gamepad_button(pads[i], b);
    }
    if (held)
        return true;
    g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
    return false;
}

void savestate_menu_toggle(int key_code)
{
    psx_local_mouse_reset();
    // The menu and the rewind browser never open together; the request is dropped while rewind is
    // up.
    if (psx_rewind_is_open())
        return;
    if (savestate_menu_open) {
        savestate_menu_close();
        return;
    }
    savestate_menu_open = 1;
    savestate_menu_ignore_toggle_release = 1;
    savestate_menu_open_key = key_code;
    publish();
}

void savestate_menu_close(void)
{
    savestate_menu_open = 0;
    savestate_menu_key_direction = 0;
    publish();
    host_osd_push("Save states closed", 800);
}

void savestate_menu_submit(int save)
{
    if (savestate_title_blocked() || !psx_mod_netplay_savestates_supported()) {
        host_osd_push("Save states are unavailable in this game mode", 1800);
        return;
    }
    const int slot = savestate_menu_slot;
    const bool netplay = psx_netplay_active() != 0;
    int accepted;
    if (!save) {
        // An empty slot is refused before the guard is armed, and the menu stays open so another
        // slot can be chosen.
        if (!savestate_slot_exists(slot)) {
            char text[32];
            std::snprintf(text, sizeof text, "Slot %d is empty", slot + 1);
            host_osd_push(text, 1200);
            return;
        }
        psx_local_mouse_reset();
        // Armed before the request, so the confirming button is already covered when the load
        // takes effect.
        savestate_input_guard_arm();
        if (netplay && !psx_netplay_is_host()) {
            host_osd_push("Save states are host-only in netplay", 1500);
            return;
        }
        accepted = netplay ? psx_netplay_request_load(slot) : savestate_request_load(slot);
    } else {
        if (netplay && !psx_netplay_is_host()) {
            host_osd_push("Save states are host-only in netplay", 1500);
            return;
        }
        accepted = netplay ? psx_netplay_request_save(slot) : savestate_request_save(slot);
    }
    // A refused request leaves the menu as it was. Only an accepted one closes it, without the
    // "Save states closed" toast.
    if (!accepted)
        return;
    if (savestate_menu_open) {
        savestate_menu_open = 0;
        publish();
    }
}

void savestate_menu_poll_nav(void)
{
    // These statics outlive one opening of the menu. They hold the previous call's levels, so a
    // button acts only on the change from up to down.
    static int prev_load, prev_save, prev_cancel, prev_toggle;
    static int held_dir;
    static u32 last_step_ms;
    const u32 now = host_frame_ticks();
    s32 x = 0;
    const u16 p = p1_pad_word(&x);
    const u8* keys = plat_sdl_keyboard_state();
    const bool neg = keys[PLAT_SDL_SC_LEFT] || keys[PLAT_SDL_SC_UP] || down(p, PAD_UP) || down(p, PAD_LEFT) || x < -k_stick;
    const bool pos =
        keys[PLAT_SDL_SC_RIGHT] || keys[PLAT_SDL_SC_DOWN] || down(p, PAD_RIGHT) || down(p, PAD_DOWN) || x > k_stick;
    int d;
    // The pending key request counts even if the key was released before this poll, so a short tap
    // still moves one slot. If both directions are present, positive wins.
    if (savestate_menu_key_direction > 0)
        d = 1;
    else if (savestate_menu_key_direction < 0)
        d = pos ? 1 : -1;
    else
        d = pos ? 1 : neg ? -1 : 0;
    savestate_menu_key_direction = 0;

    const int g = hotkey_shortcut_down(HOST_SHORTCUT_SAVESTATE_MENU, g_hotkey_pad_save_state_menu) ? 1 : 0;
    int c;
    // Until the shortcut has been seen up once, only Circle cancels. After that, a fresh press of
    // the shortcut closes the menu as well.
    if (savestate_menu_ignore_toggle_release) {
        c = down(p, PAD_CIRCLE);
        if (!g)
            savestate_menu_ignore_toggle_release = 0;
    } else {
        c = down(p, PAD_CIRCLE) || (g && !prev_toggle);
    }
    const int load = down(p, PAD_CROSS), save = down(p, PAD_SQUARE);
    if (load && !prev_load)
        savestate_menu_submit(0);
    if (save && !prev_save)
        savestate_menu_submit(1);
    // A submit just above may already have closed the menu, so the flag is tested again to avoid a
    // second close and its toast.
    if (c && !prev_cancel && savestate_menu_open)
        savestate_menu_close();
    prev_load = load;
    prev_save = save;
    prev_cancel = c;
    prev_toggle = g;

    if (savestate_menu_open) {
        if (d == 0) {
            held_dir = 0;
        } else if (d != held_dir || now - last_step_ms >= k_step_ms) {
            // Adding k_slots keeps the sum from going negative: from slot 0, a step of -1 gives (0
            // - 1 + 12) % 12 = 11, and from 11 a step of 1 gives 0.
            savestate_menu_slot = (savestate_menu_slot + d + k_slots) % k_slots;
            publish();
            held_dir = d;
            last_step_ms = now;
        }
    }
    rewind_pause_present();
    starvation_watchdog_heartbeat();
    delay_ms(8);
}

void savestate_menu_event(const PlatSdlInputEvent& e)
{
    if (common_event(e))
        return;
    // The release of the opening key ends its special treatment, so its next press can close the
    // menu.
    if (e.kind == PLAT_SDL_EVENT_KEY_DOWN)
        menu_key_down(e);
    else if (e.kind == PLAT_SDL_EVENT_KEY_UP && savestate_menu_open_key && e.keycode == savestate_menu_open_key)
        savestate_menu_open_key = 0;
}

void savestate_menu_host_pause_loop(void)
{
    loop_enter();
    while (savestate_menu_open) {
        host_frame_exit_if_requested();
        // A match's peers must go on hearing from this host while the menu holds its frame:
        // a peer silent for the liveness limit ends the match.
        psx_netplay_pump();
        PlatSdlInputEvent e;
        const SDL_Event* raw = nullptr;
        if (plat_sdl_poll_event(&e, &raw)) {
            psx_local_mouse_event(*raw);
            savestate_menu_event(e);
            // One event is handled per pass, so the exit check, the netplay pump and the open flag
            // are revisited between events. Navigation, repaint and delay run only when the queue
            // is empty.
            continue;
        }
        savestate_menu_poll_nav();
    }
    loop_exit();
}

void rewind_poll_nav(u32 now_ms)
{
    s32 x = 0;
    const u16 p = p1_pad_word(&x);
    const u8* keys = plat_sdl_keyboard_state();
    const int left = keys[PLAT_SDL_SC_LEFT] || down(p, PAD_LEFT) || x < -k_stick;
    const int right = keys[PLAT_SDL_SC_RIGHT] || down(p, PAD_RIGHT) || x > k_stick;
    const int confirm = down(p, PAD_CROSS) || keys[PLAT_SDL_SC_RETURN] || keys[PLAT_SDL_SC_SPACE];
    const int cancel = down(p, PAD_CIRCLE) || down(p, PAD_R3) || down(p, PAD_SELECT) || keys[PLAT_SDL_SC_ESCAPE]
        || keys[PLAT_SDL_SC_BACKSPACE];
    // Unlike the menu, this passes on held levels and the time without edge detection or repeat
    // timing of its own.
    psx_rewind_nav_held(left, right, confirm, cancel, now_ms);
}

void rewind_pause_present(void)
{
    psx_rewind_present_tick(host_frame_ticks());
    // Backend 1 shows its last picture again with interpolation suspended, and backend 2 has its
    // own present call. Anything else goes through the SDL renderer below, if there is one.
    if (gr_backend() == 1) {
        gl_renderer_set_interpolation_suspended(1);
        gl_renderer_present_hold_last();
        return;
    }
    if (gr_backend() == 2) {
        vk_renderer_present_blank();
        return;
    }
    if (!sdl_renderer)
        return;
    plat_sdl_render_clear(sdl_renderer, 0xFF000000u);
    // The held software frame is copied only when it is valid and the texture exists; otherwise
    // the overlay is drawn on the black clear.
    if (s_sw_hold_valid && sdl_texture)
        psx_sdl_render_copy(sdl_renderer, sdl_texture, &s_sw_hold_src, &s_sw_hold_dst);
    host_osd_draw_sdl(sdl_renderer);
    plat_sdl_render_present(sdl_renderer);
}

void rewind_host_pause_loop(void)
{
    loop_enter();
    while (psx_rewind_is_open()) {
        host_frame_exit_if_requested();
        // Headless runs skip window events and repainting, but still poll navigation so that the
        // browser can be closed.
        if (g_headless) {
            rewind_poll_nav(host_frame_ticks());
            starvation_watchdog_heartbeat();
            delay_ms(1);
            continue;
        }
        PlatSdlInputEvent e;
        const SDL_Event* raw = nullptr;
        while (plat_sdl_poll_event(&e, &raw)) {
            psx_local_mouse_event(*raw);
            if (common_event(e))
                continue;
            // Only the rewind hotkey is taken from events, with repeats ignored so that holding it
            // cannot reopen the browser. The other controls are read as held state by
            // rewind_poll_nav.
            if (e.kind == PLAT_SDL_EVENT_KEY_DOWN && !e.repeat
                && host_keymap_match_event(HOST_KEYMAP_REWIND, e.keycode, e.scancode, e.mods))
                psx_rewind_toggle();
        }
        rewind_poll_nav(host_frame_ticks());
        rewind_pause_present();
        starvation_watchdog_heartbeat();
        delay_ms(8);
    }
    loop_exit();
}
