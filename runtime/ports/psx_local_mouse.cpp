// The local mouse module (psx_local_mouse.h): the one policy object, the game window it
// follows and the host facts it is updated with, wired to SDL (through the SDL layer),
// player 1's key suppression and the on-screen display. SDL2 has no mouse-removed event and
// no pen mouse id, so only touch motion and buttons are ignored as not from a real mouse.
#include "runtime/ports/psx_local_mouse.h"

#include <cstdio>

#include "host/host_osd.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "mods/runtime/pad_ext.h"
#include "netplay/session/netplay.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/ports/local_mouse_policy.h"
#include "runtime/ports/psx_keybinds.h"
#include "runtime/snapshot/savestate.h"

using psx::LocalMouseHost;
using psx::LocalMousePolicy;
using psx::MouseControl;

namespace {

// Turns SDL events, window focus and player 1's pad samples into input for a registered mouse
// policy, and gives the policy callbacks for capturing the mouse, suppressing a key and showing a
// notice. A frame calls psx_local_mouse_begin first, which sets the window and the enabled flag
// that later events and pad samples are judged by. All three hooks refresh the shared host_
// through module_update before they pass their input on. With no policy installed, begin and pad
// return at once and events only answer for key suppression.
constexpr int k_notice_ms = 2000;
constexpr u16 k_pad_start = 0x0008;

// Borrowed, not destroyed here. While null, the module counts as unfocused and no event is taken
// as the window's own.
SDL_Window* window_;
// Kept between hooks: begin fills enabled, pad fills the pad facts and module_update the focus and
// hold binding, so each update also uses what the other hooks last stored.
LocalMouseHost host_;

bool capture(void*, bool on) { return plat_sdl_set_relative_mouse(window_, on) != 0; }
void suppress(void*, MouseControl c) { psx_keybinds_suppress_control(1, psx::mouse_control_code(c)); }
void notice(void*, const char* text) { host_osd_push(text, k_notice_ms); }

LocalMousePolicy& state()
{
    static LocalMousePolicy policy({nullptr, capture, suppress, notice});
    return policy;
}

bool bound_to_player1(int code)
{
    // 0 marks an unbound row, so without this test a control without a code would match the first
    // empty binding.
    if (code == 0)
        return false;
    for (int row = 0; row < PSX_KEYBINDS_ROWS; row++)
        if (psx_keybinds_get_button(1, row) == code || psx_keybinds_get_button_alt(1, row) == code)
            return true;
    return false;
}

u64 module_update(void)
{
    // The null test comes first because SDL reports a null focus window when none has focus, and
    // two nulls would compare as focused.
    host_.focused = window_ && plat_sdl_keyboard_focus() == window_ && !plat_sdl_window_hidden_or_minimised(window_);
    host_.hold_bound = bound_to_player1(psx::mouse_control_code(state().hold_control()));
    const u64 now = plat_sdl_ticks_ns();
    state().update(now, host_);
    return now;
}

// A control's event: a code suppressed for player 1 stays consumed until its release.
bool control_step(u64 t, u64 now, MouseControl c, bool down, bool repeat)
{
    const int code = psx::mouse_control_code(c);
    // Read before the release below clears it: when Escape's press was suppressed, its release
    // still finds true here and is consumed too.
    const bool suppressed = psx_keybinds_control_suppressed(1, code);
    if (!down)
        psx_keybinds_release_control(1, code);
    const bool consumed = state().control(t, now, c, down, repeat);
    return suppressed || consumed;
}

bool real_mouse_button(const PlatSdlInputEvent& e)
{
    return e.mouse_id != PLAT_SDL_TOUCH_MOUSE_ID && e.button >= 1 && e.button <= 5;
}

// Without a policy a key or button event only answers (and, released, ends) its suppression.
bool suppression_only(const PlatSdlInputEvent& e)
{
    int code = 0;
    bool up = false;
    if (e.kind == PLAT_SDL_EVENT_KEY_DOWN || e.kind == PLAT_SDL_EVENT_KEY_UP) {
        code = e.scancode;
        up = e.kind == PLAT_SDL_EVENT_KEY_UP;
    } else if ((e.kind == PLAT_SDL_EVENT_MOUSE_BUTTON_DOWN || e.kind == PLAT_SDL_EVENT_MOUSE_BUTTON_UP) &&
               e.button >= 1 && e.button <= 5) {
        // Button 1 gives 513 - 1 + 1 = 513 and button 5 gives 517.
        code = PSX_KEYBINDS_MOUSE_FIRST - 1 + e.button;
        up = e.kind == PLAT_SDL_EVENT_MOUSE_BUTTON_UP;
    } else {
        return false;
    }
    const bool suppressed = psx_keybinds_control_suppressed(1, code);
    if (up)
        psx_keybinds_release_control(1, code);
    return suppressed;
}

} // namespace

int psx_mod_set_local_mouse_policy(const ZUDIvaMousePolicy* policy)
{
    if (state().install(policy))
        return 1;
    std::fprintf(stderr,
                 "corvane: local mouse policy rejected (null/invalid, struct_size %u expected %u, or one is already "
                 "registered)\n",
                 policy ? policy->struct_size : 0u, unsigned(sizeof(ZUDIvaMousePolicy)));
    return 0;
}

bool psx_local_mouse_installed(void) { return state().installed(); }

void psx_local_mouse_clear(void)
{
    // Cleared while window_ is still set, so a capture call made from here still has its window.
    state().clear();
    host_ = LocalMouseHost{};
    window_ = nullptr;
}

void psx_local_mouse_reset(void)
{
    state().reset();
    host_.pad_valid = host_.analog = 0;
}

void psx_local_mouse_begin(SDL_Window* window, bool enabled)
{
    if (!state().installed())
        return;
    // The reset must precede the new window_, because capture() acts on whatever window_ holds at
    // that moment.
    if (window != window_)
        state().reset();
    window_ = window;
    host_.enabled = enabled;
    const u64 now = module_update();
    state().sync_left(now, plat_sdl_mouse_buttons() & 1u);
    const MouseControl hold = state().hold_control();
    // SDL's button mask has bit n - 1 for button n, so the right button, 3, is tested with 1 << 2
    // = 4. A hold of another kind counts as held and gets no release.
    const bool hold_held = hold == psx::MOUSE_LEFT_ALT ? plat_sdl_keyboard_state()[psx::mouse_control_code(hold)] != 0
                           : hold == psx::MOUSE_RIGHT  ? (plat_sdl_mouse_buttons() & (1u << (hold - 1))) != 0
                                                       : true;
    // Covers a release whose event did not arrive here, such as one made while another window had
    // the keyboard.
    if (!hold_held)
        state().control(now, now, hold, false, false);
}

bool psx_local_mouse_event(const SDL_Event& event)
{
    PlatSdlInputEvent e;
    plat_sdl_input_event(&event, &e);
    if (!state().installed())
        return suppression_only(e);
    const u64 now = module_update();
    const bool ours = window_ && e.window == window_;
    switch (e.kind) {
    case PLAT_SDL_EVENT_WINDOW_HIDDEN:
    case PLAT_SDL_EVENT_WINDOW_MINIMISED:
    case PLAT_SDL_EVENT_WINDOW_FOCUS_LOST:
        if (ours)
            state().reset();
        return false;
    case PLAT_SDL_EVENT_KEY_DOWN:
    case PLAT_SDL_EVENT_KEY_UP: {
        const int escape = psx::mouse_control_code(psx::MOUSE_ESCAPE);
        const int left_alt = psx::mouse_control_code(psx::MOUSE_LEFT_ALT);
        if (!ours || (e.scancode != escape && e.scancode != left_alt))
            return false;
        return control_step(e.timestamp_ns, now, e.scancode == escape ? psx::MOUSE_ESCAPE : psx::MOUSE_LEFT_ALT,
                            e.kind == PLAT_SDL_EVENT_KEY_DOWN, e.repeat);
    }
    case PLAT_SDL_EVENT_MOUSE_MOTION:
        if (ours && e.mouse_id != PLAT_SDL_TOUCH_MOUSE_ID)
            state().motion(e.timestamp_ns, now, e.xrel, e.yrel);
        return false;
    case PLAT_SDL_EVENT_MOUSE_BUTTON_DOWN:
    case PLAT_SDL_EVENT_MOUSE_BUTTON_UP: {
        const bool down = e.kind == PLAT_SDL_EVENT_MOUSE_BUTTON_DOWN;
        // A press must be in the game window, but a release counts anywhere, so a button pressed
        // inside and let go outside does not stay held.
        if (!real_mouse_button(e) || (down && !ours))
            return false;
        return control_step(e.timestamp_ns, now, MouseControl(e.button), down, false);
    }
    default:
        return false;
    }
}

void psx_local_mouse_pad(bool valid, bool analog, u16 buttons, u8& right_x, u8& right_y)
{
    if (!state().installed())
        return;
    host_.pad_valid = valid;
    host_.analog = analog;
    // Taken before sample() may overwrite both bytes. There is no dead zone: 0x81 on one axis
    // already counts as active.
    host_.stick_active = right_x != 0x80 || right_y != 0x80;
    host_.start_held = (buttons & k_pad_start) == 0;
    host_.buttons = buttons;
    const u64 now = module_update();
    state().sample(now, right_x, right_y);
}

bool local_mouse_live(void)
{
    int menu_open = 0, selected = 0, unavailable = 0;
    psx_savestate_menu_get_state(&menu_open, &selected, &unavailable);
    const PadExtLiveRecord record = {{0, u32(g_headless), u32(psx_netplay_active() != 0),
                                      u32(psx_netplay_is_resimulating() != 0), u32(psx_selfcheck_input_locked() != 0),
                                      u32(psx_selfcheck_resim_active() != 0), u32(g_psx_render_pass_active != 0),
                                      u32(menu_open != 0), u32(psx_rewind_is_open() != 0),
                                      u32(savestate_input_guard_active())}};
    return pad_ext_live(&record);
}
