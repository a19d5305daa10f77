// Host gamepads as PlayStation pads: the two player slots g_players (which host device feeds
// guest pad 1 and 2), the pad-mapping profiles read from "input.ini" beside the executable
// (the default profile and per-device overrides keyed by SDL GUID), the choice and opening of
// one gamepad per slot with hot-plug, steering-wheel detection (a wheel presents a JogCon),
// and a gamepad's buttons and sticks as the active-low pad word and the four stick bytes with
// a radial deadzone. Per-frame sampling is pad_capture.h; keyboard bindings psx_keybinds.h.
// Main thread only.
//
// Words: a "profile" is the fixed array of 24 PsxButtonMap controls; a "source" is one
// gamepad button, or one axis in one direction, that presses a control.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

struct SDL_Gamepad;

struct PlayerInput {
    s32 kind = 0;         // 0 no device, 1 keyboard, 2 gamepad
    char guid[40] = {};   // wanted gamepad's GUID text, empty = any; the open device's once open
    s32 mode = 0;         // 1 analog, 2 digital only, else analog pad starting digital
    s32 deadzone = 0;     // 0..32767; below 1 controller_deadzone applies
    SDL_Gamepad* gamepad = nullptr;
    s32 instance_id = -1;
    s32 preferred_instance_id = -1;
    u8 rumble_small = 0;  // motor levels last sent (host frame)
    u8 rumble_large = 0;
    u8 rumble_known = 0;
    u8 rumble_warned = 0;
    u8 is_wheel = 0;
};
extern PlayerInput g_players[2];

constexpr s32 PSX_PLAYER_NONE = 0;
constexpr s32 PSX_PLAYER_KEYBOARD = 1;
constexpr s32 PSX_PLAYER_GAMEPAD = 2;

enum : s32 { PSX_SOURCE_BUTTON = 1, PSX_SOURCE_AXIS_POS = 2, PSX_SOURCE_AXIS_NEG = 3 };
struct ControllerSource {
    s32 kind;
    s32 index; // SDL gamepad button or axis number
};

constexpr int PSX_PROFILE_CONTROLS = 24;
struct PsxButtonMap {
    u16 bit;          // the control's bit in the pad word; 0 for stick directions
    const char* name; // its input.ini key
    std::vector<ControllerSource> sources;
    u16 dpad_bit;     // the d-pad bit a left-stick direction presses when read digitally
};
using PsxControllerProfile = std::array<PsxButtonMap, PSX_PROFILE_CONTROLS>;

extern PsxControllerProfile controller_map;
extern std::unordered_map<std::string, PsxControllerProfile> controller_maps_by_guid;
extern s32 controller_deadzone;      // 3277 until configured
extern s32 controller_anti_deadzone; // 0 until configured

// SDL gamepad axes and buttons the rules name.
constexpr int PSX_AXIS_LEFTX = 0, PSX_AXIS_LEFTY = 1, PSX_AXIS_RIGHTX = 2, PSX_AXIS_RIGHTY = 3;
constexpr int PSX_AXIS_TRIGGER_LEFT = 4, PSX_AXIS_TRIGGER_RIGHT = 5;
constexpr int PSX_GAMEPAD_BUTTON_BACK = 4, PSX_GAMEPAD_BUTTON_START = 6;

std::string trim_copy(const std::string& text);
std::vector<ControllerSource> parse_source_list(const std::string& value);
void apply_sources_to_map(PsxControllerProfile& profile, const char* name, const char* sources);
const PsxControllerProfile& controller_map_for(const PlayerInput& slot);
u16 controller_pad_buttons(const PsxControllerProfile& profile, SDL_Gamepad* pad, bool skip_stick_axes, s32 deadzone,
                           u32 claimed_buttons);
// Left X, left Y, right X, right Y of one slot; player is 1..5 (for its keyboard bindings).
void pad_sticks_for(const PlayerInput& slot, s32 player, u8 out[4]);
void psx_stick_to_dualshock(s32 x, s32 y, s32 deadzone, s32 anti_deadzone, u8* out_x, u8* out_y);
bool dev_any_input_enabled(void); // PSX_DEV_INPUT
void dev_any_controller_sticks(u8 io[4]);
int psx_mod_read_local_pad_sticks(u32 player_index, u8 out[4]);
bool psx_controller_name_is_wheel(const char* name);
// Every connected gamepad in SDL's order (at most max): its open handle, or one opened now
// and kept open. Returns the count.
constexpr int PSX_MAX_WALKED_GAMEPADS = 16;
int psx_connected_gamepads(SDL_Gamepad** out, int max);
void refresh_player_devices(void);
void close_controller(void);

// The pad-mapping file: defaults applied, then input.ini at path read (written from the
// template when missing), then everything emptied when it says enabled = false.
void psx_input_ini_load(const char* path);
// The template psx_input_ini_load writes.
extern const char* const k_input_ini_template;
