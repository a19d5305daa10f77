// Pad sampling and capture (pad_capture.h): the per-frame offline sampling into SIO, the
// offline and netplay captures of one player slot, the mod controller policy's query, the
// self-check's override word and PSX_HOLD_PADS. Owns the policy table, the mode overrides
// and the cached PSX_HOLD_PADS words.
#include "runtime/ports/pad_capture.h"

#include "debug/debug_server.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "netplay/session/netplay.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/ports/psx_keybinds.h"
#include "runtime/ports/psx_local_mouse.h"
#include "runtime/ports/sio_pad.h"
#include "runtime/snapshot/savestate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

ModControllerPolicy g_mod_controller_policy[2];
s32 g_mod_controller_mode_override[2] = {-1, -1};

namespace {

constexpr u16 k_dpad_bits = 0x00F0;
constexpr u16 k_up = 0x0010, k_right = 0x0020, k_down = 0x0040, k_left = 0x0080, k_start = 0x0008;
constexpr u16 k_reference_deadzone = 3277; // the temporary slots of every-gamepad reading

bool policy_installed(s32 p) { return p >= 0 && p < 2 && g_mod_controller_policy[p].callback; }

u32 claimed_for(s32 p) { return p == 0 ? g_p1_claimed_buttons : 0; }

u8 kind_for(const PlayerInput& slot, s32 mode) { return slot.is_wheel ? SIO_PAD_JOGCON : mode == 1 ? SIO_PAD_ANALOG : SIO_PAD_DIGITAL; }

// The first button read of a slot: its own device with the sticks not read as the d-pad.
u16 own_buttons(const PlayerInput& slot, s32 p, bool skip_stick_axes)
{
    if (slot.kind == PSX_PLAYER_GAMEPAD)
        return controller_pad_buttons(controller_map_for(slot), slot.gamepad, skip_stick_axes, slot.deadzone,
                                      claimed_for(p));
    if (slot.kind == PSX_PLAYER_KEYBOARD)
        return psx_keybinds_pad_word(plat_sdl_keyboard_state(), u32(p + 1));
    return 0xFFFF;
}

// The first read only the policy's query uses; without a policy nothing reads it, so the
// gamepad is not asked twice a frame.
u16 first_read(const PlayerInput& slot, s32 p) { return policy_installed(p) ? own_buttons(slot, p, true) : 0xFFFF; }

// A temporary gamepad slot for a connected device, so its GUID's profile applies.
PlayerInput temporary_slot(SDL_Gamepad* pad)
{
    PlayerInput temp;
    temp.kind = PSX_PLAYER_GAMEPAD;
    temp.mode = 1;
    temp.deadzone = k_reference_deadzone;
    if (!controller_maps_by_guid.empty()) { // else every GUID has the default profile
        char guid[33];
        plat_sdl_gamepad_guid_text(pad, guid);
        std::snprintf(temp.guid, sizeof temp.guid, "%s", guid);
    }
    temp.gamepad = pad;
    return temp;
}

bool left_stick_moved(SDL_Gamepad* pad, s32 deadzone)
{
    const double x = plat_sdl_gamepad_axis(pad, PSX_AXIS_LEFTX), y = plat_sdl_gamepad_axis(pad, PSX_AXIS_LEFTY);
    return std::sqrt(x * x + y * y) > deadzone;
}

bool dpad_pressed(const PlayerInput& slot, s32 deadzone)
{
    const u16 word = controller_pad_buttons(controller_map_for(slot), slot.gamepad, true, deadzone, 0);
    return (word & k_dpad_bits) != k_dpad_bits;
}

// Asks player index p's policy; a result other than 1 or 2 is reported and mode kept.
s32 ask_policy(s32 p, s32 player, s32 mode, ZUDIvaControllerPolicyQuery& q)
{
    q.struct_size = sizeof q;
    q.player = u32(player);
    q.player_index = u32(p);
    q.default_mode = q.current_mode = mode == 2 ? 2 : 1;
    const u32 r = g_mod_controller_policy[p].callback(&q);
    if (r == 1 || r == 2)
        return s32(r);
    std::fprintf(stderr, "corvane: mod controller policy returned invalid mode %u (player %u)\n", r, u32(player));
    return mode;
}

void fill_pad(PsxNetPad* out, u16 buttons, const u8 sticks[4], u8 kind)
{
    out->buttons = buttons;
    out->lx = sticks[0], out->ly = sticks[1], out->rx = sticks[2], out->ry = sticks[3];
    out->type = kind;
    out->valid = 1;
}

bool start_held_on_device(const PlayerInput& slot, s32 p)
{
    if (slot.kind == PSX_PLAYER_KEYBOARD)
        return !(psx_keybinds_pad_word(plat_sdl_keyboard_state(), u32(p + 1)) & k_start);
    if (slot.kind == PSX_PLAYER_GAMEPAD && slot.gamepad)
        return plat_sdl_gamepad_button(slot.gamepad, PSX_GAMEPAD_BUTTON_START);
    return false;
}

const u8 k_centred[4] = {0x80, 0x80, 0x80, 0x80};

} // namespace

s32 pad_port_mode(u32 port, const PlayerInput& slot)
{
    return sio_pad_on_multitap(port) && !sio_get_multitap_analog() ? 2 : slot.mode;
}

s32 controller_policy_resolve_mode(s32 p, s32 player, s32 mode, const PadSources& sources, const PlayerInput& slot,
                                   u16 buttons, const u8 sticks[4])
{
    if (!policy_installed(p))
        return mode;
    ZUDIvaControllerPolicyQuery q = {};
    const bool own_pad = sources.own_device && slot.kind == PSX_PLAYER_GAMEPAD && slot.gamepad;
    SDL_Gamepad* pads[PSX_MAX_WALKED_GAMEPADS];
    const int n = sources.any_gamepad ? psx_connected_gamepads(pads, PSX_MAX_WALKED_GAMEPADS) : 0;
    bool moved = own_pad && left_stick_moved(slot.gamepad, slot.deadzone < 1 ? controller_deadzone : slot.deadzone);
    bool dpad = own_pad && dpad_pressed(slot, slot.deadzone);
    for (int i = 0; i < n; i++) {
        moved = moved || left_stick_moved(pads[i], controller_deadzone);
        dpad = dpad || dpad_pressed(temporary_slot(pads[i]), controller_deadzone);
    }
    dpad = dpad || (sources.keyboard && psx_keybinds_dpad_active(plat_sdl_keyboard_state(), u32(player)));
    q.stick_moved = moved;
    q.dpad_active = dpad;
    q.buttons = buttons;
    for (int i = 0; i < 4; i++)
        q.sticks[i] = sticks[i];
    return ask_policy(p, player, mode, q);
}

bool capture_pad_slot_view(s32 p, PsxNetPad* out, bool neutral, bool want_sticks)
{
    if (!out)
        return false;
    *out = {0xFFFF, 0x80, 0x80, 0x80, 0x80, 0, 0};
    if (p < 0 || p > 1)
        return false;
    const PlayerInput& slot = g_players[p];
    const bool dev = p == 0 && dev_any_input_enabled();
    if (slot.kind == PSX_PLAYER_NONE && !dev)
        return false;
    const PadSources sources = {u8(slot.kind != PSX_PLAYER_NONE), 1, u8(dev)};
    const s32 mode = pad_port_mode(u32(p), slot);
    u8 sticks[4] = {0x80, 0x80, 0x80, 0x80};
    if (mode == 1 || slot.is_wheel || want_sticks || policy_installed(p))
        pad_sticks_for(slot, p + 1, sticks);
    const s32 r = controller_policy_resolve_mode(p, p + 1, mode, sources, slot, first_read(slot, p), sticks);
    const u8 kind = kind_for(slot, r);
    if (neutral) {
        fill_pad(out, 0xFFFF, k_centred, kind);
        return true;
    }
    const bool analog = slot.is_wheel || want_sticks || r == 1;
    const u8* keys = plat_sdl_keyboard_state();
    u16 buttons = own_buttons(slot, p, analog);
    if (slot.kind != PSX_PLAYER_KEYBOARD)
        buttons &= psx_keybinds_pad_word(keys, u32(p + 1)); // keyboard bindings count for every slot
    SDL_Gamepad* pads[PSX_MAX_WALKED_GAMEPADS];
    const int n = dev ? psx_connected_gamepads(pads, PSX_MAX_WALKED_GAMEPADS) : 0;
    for (int i = 0; i < n; i++) {
        const PlayerInput temp = temporary_slot(pads[i]);
        buttons &= controller_pad_buttons(controller_map_for(temp), pads[i], analog, controller_deadzone, 0);
    }
    if (want_sticks || r == 1) {
        psx_keybinds_sticks(keys, u32(p + 1), sticks);
        if (dev)
            dev_any_controller_sticks(sticks);
    }
    if (r != 1 && !want_sticks && !slot.is_wheel)
        std::memset(sticks, 0x80, 4);
    fill_pad(out, buttons, sticks, kind);
    return true;
}

bool capture_pad_slot_exclusive(s32 p, PsxNetPad* out, s32 port)
{
    if (!out)
        return false;
    *out = {0xFFFF, 0x80, 0x80, 0x80, 0x80, 0, 0};
    if (p < 0 || p > 1 || g_players[p].kind == PSX_PLAYER_NONE)
        return false;
    const PlayerInput& slot = g_players[p];
    const PadSources sources = {1, 1, 0};
    const s32 mode = pad_port_mode(u32(port < 0 ? p : port), slot);
    u8 sticks[4] = {0x80, 0x80, 0x80, 0x80};
    if (mode == 1 || slot.is_wheel || policy_installed(p))
        pad_sticks_for(slot, p + 1, sticks);
    const s32 r = controller_policy_resolve_mode(p, p + 1, mode, sources, slot, first_read(slot, p), sticks);
    const u16 buttons = own_buttons(slot, p, r == 1 || slot.is_wheel);
    if (r != 1 && !slot.is_wheel)
        std::memset(sticks, 0x80, 4);
    fill_pad(out, buttons, sticks, kind_for(slot, r));
    return true;
}

void apply_input_override_to_sio(u16 buttons)
{
    sio_set_pad_state_slot(0, buttons);
    const PlayerInput& slot = g_players[0];
    s32 mode = slot.kind == PSX_PLAYER_NONE && dev_any_input_enabled() ? 1 : slot.mode;
    if (policy_installed(0)) {
        ZUDIvaControllerPolicyQuery q = {};
        q.dpad_active = (buttons & k_dpad_bits) != k_dpad_bits;
        q.buttons = buttons;
        for (u32& s : q.sticks)
            s = 0x80;
        mode = ask_policy(0, 1, mode, q);
    }
    u8 x = 0x80, y = 0x80;
    if (mode == 1) {
        x = !(buttons & k_right) ? 0xFF : !(buttons & k_left) ? 0x00 : 0x80;
        y = !(buttons & k_down) ? 0xFF : !(buttons & k_up) ? 0x00 : 0x80;
    }
    sio_set_pad_sticks(0, x, y, 0x80, 0x80);
    const u8 kind = kind_for(slot, mode);
    sio_request_pad_type(0, kind);
    psx_selfcheck_note_pad(0, buttons, x, y, 0x80, 0x80, kind);
}

void env_pad_hold_apply(void)
{
    static bool s_read = false;
    static int s_count = 0;
    static unsigned s_words[2] = {0xFFFF, 0xFFFF};
    if (!s_read) {
        s_read = true;
        if (const char* text = psx_switch_text("PSX_HOLD_PADS")) {
            s_count = std::max(0, std::sscanf(text, "%x,%x", &s_words[0], &s_words[1]));
            if (s_count >= 1)
                std::printf("corvane: PSX_HOLD_PADS %d port(s)\n", s_count);
        }
    }
    if (s_count >= 1)
        sio_set_pad_state_slot(0, u16(s_words[0]));
    if (s_count >= 2) {
        sio_set_pad_connected(1, 1);
        sio_set_pad_state_slot(1, u16(s_words[1]));
    }
}

namespace {

void unpack_axes(u32 axes, PsxNetPad* pad)
{
    pad->lx = u8(axes);
    pad->ly = u8(axes >> 8);
    pad->rx = u8(axes >> 16);
    pad->ry = u8(axes >> 24);
}

// What a debug client forces on the pads for one guest frame. The word queries consume a step
// unit of a route or hold each, so they are asked once a frame; a sampling repeated within the
// frame (the low-latency path samples again after pacing) reuses the answers.
struct DebugPadForce {
    u64 frame;
    int word[2];
    int axes_on;
    u32 axes;
    int type;
    int host_on;
    u16 host_buttons;
    u32 host_axes;
};
DebugPadForce s_debug_force = { ~0ull, { -1, -1 }, 0, 0, -1, 0, 0xFFFF, 0 };

const DebugPadForce& debug_force(void)
{
    DebugPadForce& f = s_debug_force;
    if (f.frame == s_frame_count)
        return f;
    f.frame = s_frame_count;
    f.host_on = debug_server_get_host_pad(&f.host_buttons, &f.host_axes, nullptr, nullptr);
    f.word[0] = debug_server_get_input_override();
    f.word[1] = debug_server_get_input_override_port2();
    f.axes_on = debug_server_get_axis_override(&f.axes);
    f.type = debug_server_get_pad_type_override();
    return f;
}

// Lays the forcing over a port's sampled pad: the host layer (its pressed buttons join the
// real pad's, its sticks replace them), then the button word, sticks and pad type of the
// override or the input route. True when anything was forced.
bool debug_overrides_into(int port, PsxNetPad* pad)
{
    const DebugPadForce& f = debug_force();
    bool forced = false;
    if (port == 0 && f.host_on) {
        pad->buttons &= f.host_buttons;
        unpack_axes(f.host_axes, pad);
        forced = true;
    }
    if (f.word[port] >= 0) {
        pad->buttons = u16(f.word[port]);
        forced = true;
    }
    if (port != 0)
        return forced;
    if (f.axes_on) {
        unpack_axes(f.axes, pad);
        forced = true;
    }
    if (f.type >= 0) {
        pad->type = u8(f.type);
        forced = true;
    }
    return forced;
}

bool debug_listening(void)
{
    int listening = 0, port = 0, error = 0;
    debug_server_get_status(&listening, &port, &error);
    return listening != 0;
}

const PsxNetPad k_neutral_pad = { 0xFFFF, 0x80, 0x80, 0x80, 0x80, 0, 1 };
u8 s_debug_plugged[2]; // a port the forcing plugged a pad into

} // namespace

void sample_pad_into_sio(void)
{
    PsxNetPad mashed;
    if (psx_selfcheck_mash_override(&mashed)) {
        psx_local_mouse_reset();
        apply_input_override_to_sio(mashed.buttons);
        return;
    }
    const int players = std::clamp(g_offline_pad_count, 1, 2);
    const u32 frame = psx_start_consumer_enabled() ? psx_start_consumer_offline_frame() : 0;
    PadExtHostCallbacks table;
    pad_ext_host_callbacks(&table);
    const bool debug = debug_listening();
    for (int i = 0; i < players; i++) {
        PsxNetPad pad = k_neutral_pad;
        const bool resolved = pad_ext_resolve(&table, u32(i), &pad);
        if (!resolved)
            pad = k_neutral_pad;
        // A forced word reaches the guest also when no host input serves the player: the pad
        // is plugged in, as a pad script's is, and stays in, released, once the forcing ends.
        const bool forced = debug && debug_overrides_into(i, &pad);
        if (!resolved && !forced && !s_debug_plugged[i])
            continue;
        if (!resolved && !s_debug_plugged[i]) {
            sio_connect_pad(u32(i));
            s_debug_plugged[i] = 1;
        }
        psx_pad_apply_to_sio(i, &pad);
        psx_selfcheck_note_pad(i, pad.buttons, pad.lx, pad.ly, pad.rx, pad.ry, pad.type);
        if (psx_start_consumer_enabled())
            psx_start_consumer_note(u32(i), frame, pad.buttons);
        if (i == 0 && psx_start_bisect_enabled()) {
            const int sampled = !(pad.buttons & k_start);
            psx_start_bisect_log("offline", 0, start_held_on_device(g_players[0], 0), sampled, sampled,
                                 !(sio_get_pad_buttons_slot(0) & k_start), 1, 0, 0);
        }
    }
    // A single offline player: a word forced on port 2 still reaches the guest, as a digital pad.
    if (debug && players < 2) {
        PsxNetPad pad = k_neutral_pad;
        if (debug_overrides_into(1, &pad) || s_debug_plugged[1]) {
            if (!s_debug_plugged[1])
                sio_connect_pad(1);
            s_debug_plugged[1] = 1;
            psx_pad_apply_to_sio(1, &pad);
        }
    }
}
