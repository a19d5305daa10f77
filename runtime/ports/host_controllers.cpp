// Host gamepads as pads (host_controllers.h): the profiles and the source-list parser, a
// gamepad's pad word and stick bytes, wheel detection, and the choice, opening and closing of
// one gamepad per player slot with what SIO is told about each slot. Owns g_players, the
// profiles and the shared deadzones; input.ini's reader is input_ini.cpp.
#include "runtime/ports/host_controllers.h"

#include "host/host_shell.h"
#include "mods/runtime/pad_ext.h"
#include "netplay/session/netplay.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/ports/pad_capture.h"
#include "runtime/ports/psx_keybinds.h"
#include "runtime/ports/psx_local_mouse.h"
#include "runtime/ports/sio_pad.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

// Turns host gamepads into guest pad words and stick bytes, and keeps one gamepad open per player
// slot. refresh_player_devices runs the assignment: for each slot it drops an unwanted gamepad,
// chooses and opens another, then describes the slot to SIO. Readers pick a profile with
// controller_map_for and test its sources against the open handle, for buttons in
// controller_pad_buttons and for sticks in pad_sticks_for. Those sources come from
// parse_source_list by way of apply_sources_to_map. The slots, profiles and deadzones are plain
// globals without locking.
PlayerInput g_players[2];

// Row order matters: stick_bytes finds the stick directions by position, rows 16 to 19 for the
// left stick and 20 to 23 for the right, so a row inserted earlier would shift them. The names are
// the keys apply_sources_to_map searches for. The right stick rows have neither bit, so they never
// change the pad word.
PsxControllerProfile controller_map = {{
    {0x0010, "up", {}, 0},       {0x0040, "down", {}, 0},     {0x0080, "left", {}, 0},
    {0x0020, "right", {}, 0},    {0x4000, "cross", {}, 0},    {0x2000, "circle", {}, 0},
    {0x8000, "square", {}, 0},   {0x1000, "triangle", {}, 0}, {0x0400, "l1", {}, 0},
    {0x0800, "r1", {}, 0},       {0x0100, "l2", {}, 0},       {0x0200, "r2", {}, 0},
    {0x0002, "l3", {}, 0},       {0x0004, "r3", {}, 0},       {0x0008, "start", {}, 0},
    {0x0001, "select", {}, 0},   {0, "ls_up", {}, 0x0010},    {0, "ls_down", {}, 0x0040},
    {0, "ls_left", {}, 0x0080},  {0, "ls_right", {}, 0x0020}, {0, "rs_up", {}, 0},
    {0, "rs_down", {}, 0},       {0, "rs_left", {}, 0},       {0, "rs_right", {}, 0},
}};
// Keyed by the GUID text a slot holds; a GUID without an entry uses controller_map.
std::unordered_map<std::string, PsxControllerProfile> controller_maps_by_guid;
s32 controller_deadzone = 3277;
s32 controller_anti_deadzone = 0;

namespace {

// Controls of the stick directions: up, down, left, right of each stick.
constexpr int k_left_stick_first = 16, k_right_stick_first = 20;

// Must stay lower case, since the device name is lowered before the search.
constexpr const char* k_wheel_tokens[] = {"wheel", "g29", "g920", "g923", "g27", "g25", "driving force", "t150",
                                          "t300", "t500", "t248", "tx racing", "thrustmaster", "fanatec", "moza"};

struct NamedSource {
    const char* name;
    s32 kind; // PSX_SOURCE_BUTTON, or an axis: PSX_SOURCE_AXIS_POS takes the token's sign
    s32 index;
};
// Axis rows with PSX_SOURCE_AXIS_POS follow the sign ('-' negative); fixed-direction rows
// name their direction; k_sign_needed rows add nothing without a sign.
constexpr s32 k_sign_needed = -1;
// Tokens are lowered before the lookup, so names here must be lower case. Example of a fixed
// direction: "lsleft" is stored as 3 + 10 = 13, and the parser subtracts 10 to get
// PSX_SOURCE_AXIS_NEG on axis 0.
constexpr NamedSource k_source_names[] = {
    {"a", PSX_SOURCE_BUTTON, 0}, {"b", PSX_SOURCE_BUTTON, 1}, {"x", PSX_SOURCE_BUTTON, 2}, {"y", PSX_SOURCE_BUTTON, 3},
    {"back", PSX_SOURCE_BUTTON, 4}, {"view", PSX_SOURCE_BUTTON, 4}, {"select", PSX_SOURCE_BUTTON, 4},
    {"guide", PSX_SOURCE_BUTTON, 5}, {"start", PSX_SOURCE_BUTTON, 6}, {"menu", PSX_SOURCE_BUTTON, 6},
    {"leftstick", PSX_SOURCE_BUTTON, 7}, {"rightstick", PSX_SOURCE_BUTTON, 8},
    {"leftshoulder", PSX_SOURCE_BUTTON, 9}, {"lb", PSX_SOURCE_BUTTON, 9}, {"l1", PSX_SOURCE_BUTTON, 9},
    {"rightshoulder", PSX_SOURCE_BUTTON, 10}, {"rb", PSX_SOURCE_BUTTON, 10}, {"r1", PSX_SOURCE_BUTTON, 10},
    {"dpup", PSX_SOURCE_BUTTON, 11}, {"dpadup", PSX_SOURCE_BUTTON, 11},
    {"dpdown", PSX_SOURCE_BUTTON, 12}, {"dpaddown", PSX_SOURCE_BUTTON, 12},
    {"dpleft", PSX_SOURCE_BUTTON, 13}, {"dpadleft", PSX_SOURCE_BUTTON, 13},
    {"dpright", PSX_SOURCE_BUTTON, 14}, {"dpadright", PSX_SOURCE_BUTTON, 14},
    {"lefttrigger", PSX_SOURCE_AXIS_POS, 4}, {"lt", PSX_SOURCE_AXIS_POS, 4}, {"l2", PSX_SOURCE_AXIS_POS, 4},
    {"righttrigger", PSX_SOURCE_AXIS_POS, 5}, {"rt", PSX_SOURCE_AXIS_POS, 5}, {"r2", PSX_SOURCE_AXIS_POS, 5},
    {"leftx", k_sign_needed, 0}, {"lefty", k_sign_needed, 1}, {"rightx", k_sign_needed, 2},
    {"righty", k_sign_needed, 3},
    {"lsright", PSX_SOURCE_AXIS_POS + 10, 0}, {"lsleft", PSX_SOURCE_AXIS_NEG + 10, 0},
    {"lsdown", PSX_SOURCE_AXIS_POS + 10, 1}, {"lsup", PSX_SOURCE_AXIS_NEG + 10, 1},
    {"rsright", PSX_SOURCE_AXIS_POS + 10, 2}, {"rsleft", PSX_SOURCE_AXIS_NEG + 10, 2},
    {"rsdown", PSX_SOURCE_AXIS_POS + 10, 3}, {"rsup", PSX_SOURCE_AXIS_NEG + 10, 3},
};
// Rows whose kind is 10 above an axis kind have that direction whatever the sign.
constexpr s32 k_fixed_direction = 10;

// Zero and negative values mean the slot has no deadzone of its own.
s32 effective_deadzone(s32 deadzone) { return deadzone < 1 ? controller_deadzone : deadzone; }

// Axis tests are strict: with a deadzone of 3277 the axis must reach 3278, or -3278 for the
// negative direction. The deadzone must already be resolved by effective_deadzone, because a raw 0
// would let slight stick drift count as a press.
bool source_active(SDL_Gamepad* pad, const ControllerSource& src, s32 deadzone)
{
    switch (src.kind) {
    case PSX_SOURCE_BUTTON:
        return plat_sdl_gamepad_button(pad, src.index);
    case PSX_SOURCE_AXIS_POS:
        return plat_sdl_gamepad_axis(pad, src.index) > deadzone;
    case PSX_SOURCE_AXIS_NEG:
        return plat_sdl_gamepad_axis(pad, src.index) < -deadzone;
    default:
        return false;
    }
}

bool any_source_active(SDL_Gamepad* pad, const PsxButtonMap& control, s32 deadzone)
{
    for (const ControllerSource& src : control.sources)
        if (source_active(pad, src, deadzone))
            return true;
    return false;
}

// True only for a single source; a second binding on the control makes stick_bytes treat the whole
// stick as digital.
bool is_axis_source(const PsxButtonMap& control, s32 kind, s32 axis)
{
    return control.sources.size() == 1 && control.sources[0].kind == kind && control.sources[0].index == axis;
}

// One stick's two bytes from the four direction controls starting at first (up, down,
// left, right): analog when they are exactly the plain axis pair, else from the controls.
void stick_bytes(const PsxControllerProfile& profile, SDL_Gamepad* pad, int first, int axis_x, s32 deadzone,
                 u8* out_x, u8* out_y)
{
    const int axis_y = axis_x + 1;
    // SDL's Y axis grows downward, so the plain pair has up on the negative side and down on the
    // positive. All four directions must match, because the radial conversion needs both axes
    // together.
    if (is_axis_source(profile[first], PSX_SOURCE_AXIS_NEG, axis_y) &&
        is_axis_source(profile[first + 1], PSX_SOURCE_AXIS_POS, axis_y) &&
        is_axis_source(profile[first + 2], PSX_SOURCE_AXIS_NEG, axis_x) &&
        is_axis_source(profile[first + 3], PSX_SOURCE_AXIS_POS, axis_x)) {
        psx_stick_to_dualshock(plat_sdl_gamepad_axis(pad, axis_x), plat_sdl_gamepad_axis(pad, axis_y), deadzone,
                               controller_anti_deadzone, out_x, out_y);
        return;
    }
    *out_x = 0x80;
    *out_y = 0x80;
    // Digital directions jump to the end of the range. Right is tested after left and down after
    // up, so when opposites are held together, right and down win.
    if (any_source_active(pad, profile[first + 2], deadzone))
        *out_x = 0x00;
    if (any_source_active(pad, profile[first + 3], deadzone))
        *out_x = 0xFF;
    if (any_source_active(pad, profile[first], deadzone))
        *out_y = 0x00;
    if (any_source_active(pad, profile[first + 1], deadzone))
        *out_y = 0xFF;
}

void gamepad_sticks(const PsxControllerProfile& profile, SDL_Gamepad* pad, s32 deadzone, u8 out[4])
{
    stick_bytes(profile, pad, k_left_stick_first, PSX_AXIS_LEFTX, deadzone, &out[0], &out[1]);
    stick_bytes(profile, pad, k_right_stick_first, PSX_AXIS_RIGHTX, deadzone, &out[2], &out[3]);
}

// Leaves the GUID and the preferred instance in place, so a later refresh can find the same device
// again. It reads the rumble levels, so it must run before clear_slot_extras zeroes them.
void close_slot_gamepad(PlayerInput& slot)
{
    if (!slot.gamepad)
        return;
    // The motors are stopped while the handle is still open; after the close there is no handle to
    // send it through.
    if (slot.rumble_small || slot.rumble_large)
        plat_sdl_gamepad_rumble(slot.gamepad, 0, 0, 0);
    plat_sdl_gamepad_close(slot.gamepad);
    slot.gamepad = nullptr;
    slot.instance_id = -1;
}

void clear_slot_extras(PlayerInput& slot)
{
    slot.is_wheel = 0;
    slot.rumble_small = slot.rumble_large = slot.rumble_known = slot.rumble_warned = 0;
}

// Step 1 of the assignment: keep a connected gamepad the slot still wants, close the rest.
void keep_or_close(PlayerInput& slot)
{
    if (!slot.gamepad) {
        // A keyboard or empty slot must not keep a wheel flag, or tell_sio would present it as a
        // JogCon.
        if (slot.kind != PSX_PLAYER_GAMEPAD)
            clear_slot_extras(slot);
        return;
    }
    bool keep = false;
    if (slot.kind == PSX_PLAYER_GAMEPAD && plat_sdl_gamepad_connected(slot.gamepad)) {
        char open_guid[33];
        plat_sdl_gamepad_guid_text(slot.gamepad, open_guid);
        // An empty GUID on either side counts as a match; only two known and different GUIDs make
        // the slot give up a connected gamepad.
        keep = !slot.guid[0] || !open_guid[0] || std::strcmp(slot.guid, open_guid) == 0;
    }
    if (!keep) {
        close_slot_gamepad(slot);
        clear_slot_extras(slot);
    }
}

// Step 2: the device a gamepad slot without a gamepad takes, 0 for none.
s32 choose_device(const PlayerInput& slot, const PlayerInput& other)
{
    std::vector<s32> ids;
    plat_sdl_joysticks(&ids);
    // Zero stands for "none found yet" in both, which is why id 0 is skipped below.
    s32 by_guid = 0, first = 0;
    for (const s32 id : ids) {
        // A gamepad the other slot holds open is not available, so two slots never share one
        // device.
        if (id == 0 || !plat_sdl_is_gamepad(id) || (other.gamepad && other.instance_id == id))
            continue;
        // Leaves alone a device the other gamepad slot remembers, even if that slot has not opened
        // it yet, unless this slot remembers the same one.
        if (other.kind == PSX_PLAYER_GAMEPAD && other.preferred_instance_id == id && slot.preferred_instance_id != id)
            continue;
        char guid[33];
        plat_sdl_joystick_guid_text(id, guid);
        const bool guid_ok = slot.guid[0] && std::strcmp(guid, slot.guid) == 0;
        // The remembered instance wins at once, unless the slot wants a GUID that this device does
        // not have.
        if (id == slot.preferred_instance_id && (!slot.guid[0] || guid_ok))
            return id;
        if (guid_ok && !by_guid)
            by_guid = id;
        if (!first)
            first = id;
    }
    // The wanted GUID is a preference: if no free device has it, the first free gamepad is taken.
    // With free ids 3 and 5 where only 5 matches, the result is 5; with no match it is 3.
    return by_guid ? by_guid : first;
}

void open_device(PlayerInput& slot, int slot_number, s32 id)
{
    SDL_Gamepad* pad = plat_sdl_gamepad_open(id);
    // A failed open leaves the slot as it was, so the next refresh tries again.
    if (!pad)
        return;
    slot.gamepad = pad;
    slot.instance_id = slot.preferred_instance_id = plat_sdl_gamepad_id(pad);
    char guid[33];
    plat_sdl_gamepad_guid_text(pad, guid);
    // Storing the opened device's GUID makes keep_or_close accept it on the next refresh, even
    // when it was taken as a fallback for another GUID.
    std::snprintf(slot.guid, sizeof slot.guid, "%s", guid);
    const char* name = plat_sdl_gamepad_name(pad);
    slot.is_wheel = psx_controller_name_is_wheel(name) ? 1 : 0;
    slot.rumble_known = slot.rumble_warned = 0;
    std::printf("corvane runtime: opened controller for slot %d (instance %d): %s\n", slot_number, slot.instance_id,
                name && *name ? name : "(unnamed)");
    if (slot.is_wheel)
        std::printf("corvane runtime: steering wheel detected for slot %d; using JogCon SIO input\n", slot_number);
}

// Step 4: what SIO's port holds for the slot.
void tell_sio(u32 port, const PlayerInput& slot)
{
    // A multitap port without multitap analog is treated as mode 2, digital only, whatever the
    // slot asks for.
    const bool capped = sio_pad_on_multitap(port) && !sio_get_multitap_analog();
    const s32 mode = capped ? 2 : slot.mode;
    const ModControllerPolicy& policy = g_mod_controller_policy[port];
    sio_set_pad_connected(port, slot.kind != PSX_PLAYER_NONE);
    // Without a mod callback, mode 1 and mode 0 can enter config mode and mode 2 cannot, except
    // for a wheel.
    bool capable = policy.callback ? policy.config_capable != 0 : (mode != 2 || slot.is_wheel);
    const s32 initial = mod_pad_transform_initial_type(port);
    const s32 presented_mode = policy.callback ? policy.initial_mode : mode;
    // Order of precedence: a type from the mod transform, then a wheel, then the mode. Without
    // mods or a wheel, mode 1 starts as analog, while modes 0 and 2 both start as digital and
    // differ only in config capability.
    const u32 kind = initial >= 0       ? u32(initial)
                     : slot.is_wheel    ? SIO_PAD_JOGCON
                     : presented_mode == 1 ? SIO_PAD_ANALOG
                                           : SIO_PAD_DIGITAL;
    // Overrides a policy that says otherwise: a pad presented as analog or JogCon is reported as
    // config capable.
    if (kind == SIO_PAD_ANALOG || kind == SIO_PAD_JOGCON)
        capable = true;
    sio_set_pad_config_capable(port, capable ? 1 : 0);
    sio_set_pad_type(port, kind, 0x80, 0x80, 0x80, 0x80);
}

} // namespace

// Text made only of white space gives an empty string. The unsigned char casts are needed because
// isspace is undefined for negative char values.
std::string trim_copy(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && std::isspace((unsigned char)text[b]))
        b++;
    while (e > b && std::isspace((unsigned char)text[e - 1]))
        e--;
    return text.substr(b, e - b);
}

// Splits at commas and keeps the order of the tokens; unknown tokens are dropped without an error.
// Example: "A, leftx-, rt" gives button 0, axis 0 negative and axis 5 positive.
std::vector<ControllerSource> parse_source_list(const std::string& value)
{
    std::vector<ControllerSource> out;
    size_t start = 0;
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos)
            comma = value.size();
        std::string token = trim_copy(value.substr(start, comma - start));
        start = comma + 1;
        for (char& c : token)
            c = char(std::tolower((unsigned char)c));
        // A value of just "none" therefore gives an empty list, which unbinds the control.
        if (token.empty() || token == "none" || token == "disabled")
            continue;
        char sign = 0;
        // A trailing sign is split off only after a letter, digit or underscore, so a token such
        // as "+" or "--" stays whole.
        if (token.size() >= 2 && (token.back() == '+' || token.back() == '-')) {
            const unsigned char before = (unsigned char)token[token.size() - 2];
            if (std::isalnum(before) || before == '_') {
                sign = token.back();
                token.pop_back();
            }
        }
        const NamedSource* named = nullptr;
        for (const NamedSource& row : k_source_names)
            if (token == row.name)
                named = &row;
        // Table names take priority over SDL's own. The continue below also covers an unsigned
        // "leftx": it adds nothing here and must not reach the SDL axis lookup, which would make
        // it a positive direction.
        if (named) {
            if (named->kind == PSX_SOURCE_BUTTON)
                out.push_back({PSX_SOURCE_BUTTON, named->index});
            else if (named->kind == PSX_SOURCE_AXIS_POS)
                out.push_back({sign == '-' ? PSX_SOURCE_AXIS_NEG : PSX_SOURCE_AXIS_POS, named->index});
            else if (named->kind == k_sign_needed && sign)
                out.push_back({sign == '-' ? PSX_SOURCE_AXIS_NEG : PSX_SOURCE_AXIS_POS, named->index});
            else if (named->kind > k_fixed_direction)
                out.push_back({named->kind - k_fixed_direction, named->index});
            continue;
        }
        const int button = plat_sdl_gamepad_button_from_string(token.c_str());
        if (button >= 0) {
            out.push_back({PSX_SOURCE_BUTTON, button});
            continue;
        }
        const int axis = plat_sdl_gamepad_axis_from_string(token.c_str());
        // A name known only to SDL counts as the positive direction unless it ends in '-'.
        if (axis >= 0)
            out.push_back({sign == '-' ? PSX_SOURCE_AXIS_NEG : PSX_SOURCE_AXIS_POS, axis});
    }
    return out;
}

// Replaces the control's sources instead of adding to them, and ignores a name that no control
// has.
void apply_sources_to_map(PsxControllerProfile& profile, const char* name, const char* sources)
{
    for (PsxButtonMap& control : profile)
        if (std::strcmp(control.name, name) == 0) {
            control.sources = parse_source_list(sources);
            return;
        }
}

// Returns a reference into the shared profiles, so do not hold it across a reload of them.
const PsxControllerProfile& controller_map_for(const PlayerInput& slot)
{
    if (!slot.guid[0] || controller_maps_by_guid.empty()) // no key text to build for the common case
        return controller_map;
    const auto it = controller_maps_by_guid.find(slot.guid);
    return it == controller_maps_by_guid.end() ? controller_map : it->second;
}

u16 controller_pad_buttons(const PsxControllerProfile& profile, SDL_Gamepad* pad, bool skip_stick_axes, s32 deadzone,
                           u32 claimed_buttons)
{
    // The word is active low, so 0xFFFF means nothing is pressed.
    if (!pad)
        return 0xFFFF;
    deadzone = effective_deadzone(deadzone);
    u16 word = 0xFFFF;
    for (const PsxButtonMap& control : profile)
        for (const ControllerSource& src : control.sources) {
            const bool axis = src.kind != PSX_SOURCE_BUTTON;
            // Only axes 0 to 3 are skipped; the triggers, axes 4 and 5, still press their
            // controls.
            if (axis && skip_stick_axes && src.index >= PSX_AXIS_LEFTX && src.index <= PSX_AXIS_RIGHTY)
                continue;
            // A claimed button is passed over, but the control's other sources can still press it.
            // The range test keeps the shift below 32 bits, beyond which it would be undefined.
            if (!axis && src.index >= 0 && src.index < 32 && ((claimed_buttons >> src.index) & 1))
                continue;
            if (source_active(pad, src, deadzone)) {
                // Pressing clears the bit: cross, 0x4000, turns 0xFFFF into 0xBFFF. A stick
                // direction has bit 0 and changes nothing here.
                word &= u16(~control.bit);
                // Left stick directions act as the d-pad only when the caller does not skip the
                // stick axes; otherwise the stick would count twice.
                if (!skip_stick_axes)
                    word &= u16(~control.dpad_bit);
                break;
            }
        }
    return word;
}

void pad_sticks_for(const PlayerInput& slot, s32 player, u8 out[4])
{
    // Centred first, so an empty slot or a gamepad slot without an open gamepad reads as sticks at
    // rest.
    std::memset(out, 0x80, 4);
    if (slot.kind == PSX_PLAYER_KEYBOARD)
        psx_keybinds_sticks(plat_sdl_keyboard_state(), u32(player), out);
    else if (slot.kind == PSX_PLAYER_GAMEPAD && slot.gamepad)
        gamepad_sticks(controller_map_for(slot), slot.gamepad, effective_deadzone(slot.deadzone), out);
}

void psx_stick_to_dualshock(s32 x, s32 y, s32 deadzone, s32 anti_deadzone, u8* out_x, u8* out_y)
{
    const double anti = std::clamp(anti_deadzone, 0, 32767);
    *out_x = *out_y = 0x80;
    // Also keeps the divisor 32767 - d below from becoming zero.
    if (deadzone >= 32767)
        return;
    const double fx = s16(x), fy = s16(y);
    const double m = std::sqrt(fx * fx + fy * fy);
    const double d = std::max(deadzone, 0);
    // The zero test matters with a deadzone of 0, where a resting stick would otherwise divide by
    // zero.
    if (m <= d || m == 0)
        return;
    // Rescales the length beyond the deadzone to 0..1, so output grows smoothly from its edge.
    // With deadzone 3277, no anti-deadzone, x 9175 and y 0: t = 5898 / 29490 = 0.2, x becomes
    // 6553, and (6553 + 32768) >> 8 gives 0x99.
    const double t = std::clamp((std::min(m, 32767.0) - d) / (32767.0 - d), 0.0, 1.0);
    // Both axes share one factor, which keeps the stick's angle. The anti-deadzone is the length
    // produced just outside the deadzone, and full deflection still gives 32767.
    const double scale = ((32767.0 - anti) * t + anti) / m;
    const long vx = std::clamp(std::lround(fx * scale), -32768L, 32767L);
    const long vy = std::clamp(std::lround(fy * scale), -32768L, 32767L);
    *out_x = u8((vx + 32768) >> 8);
    *out_y = u8((vy + 32768) >> 8);
}

// Off when unset or when the text is anything but these four words; case and surrounding spaces do
// not matter.
bool dev_any_input_enabled(void)
{
    const char* text = psx_switch_text("PSX_DEV_INPUT");
    if (!text)
        return false;
    std::string v = trim_copy(text);
    for (char& c : v)
        c = char(std::tolower((unsigned char)c));
    return v == "1" || v == "on" || v == "yes" || v == "true";
}

int psx_connected_gamepads(SDL_Gamepad** out, int max)
{
    // The shared static list means this must not be called from two threads at once.
    static std::vector<s32> s_ids; // kept: sampling walks the list several times per frame
    plat_sdl_joysticks(&s_ids);
    int n = 0;
    for (const s32 id : s_ids) {
        if (n == max)
            break;
        // An open handle is a gamepad already; asking SDL again costs a mapping lookup.
        SDL_Gamepad* pad = plat_sdl_gamepad_from_id(id);
        // Handles opened here are not closed by this function, so later calls find them through
        // the id lookup.
        if (!pad && plat_sdl_is_gamepad(id))
            pad = plat_sdl_gamepad_open(id);
        if (pad)
            out[n++] = pad;
    }
    return n;
}

// Updates io in place: a stick at rest leaves the caller's bytes alone, and if several gamepads
// deflect the same stick, the last one walked wins.
void dev_any_controller_sticks(u8 io[4])
{
    SDL_Gamepad* pads[PSX_MAX_WALKED_GAMEPADS];
    const int n = psx_connected_gamepads(pads, PSX_MAX_WALKED_GAMEPADS);
    for (int i = 0; i < n; i++)
        for (int s = 0; s < 4; s += 2) {
            u8 x, y;
            psx_stick_to_dualshock(plat_sdl_gamepad_axis(pads[i], PSX_AXIS_LEFTX + s),
                                   plat_sdl_gamepad_axis(pads[i], PSX_AXIS_LEFTY + s), controller_deadzone,
                                   controller_anti_deadzone, &x, &y);
            // Both bytes are replaced together, so one stick never mixes X and Y from two devices.
            if (x != 0x80 || y != 0x80) {
                io[s] = x;
                io[s + 1] = y;
            }
        }
}

int psx_mod_read_local_pad_sticks(u32 player_index, u8 out[4])
{
    if (!out)
        return 0;
    std::memset(out, 0x80, 4);
    // Refused during netplay and resimulation, with out already centred. The index test protects
    // g_players, which has two entries.
    if (psx_netplay_active() || psx_netplay_is_resimulating() || player_index >= 2)
        return 0;
    const PlayerInput& slot = g_players[player_index];
    if (slot.kind == PSX_PLAYER_KEYBOARD || (slot.kind == PSX_PLAYER_GAMEPAD && slot.gamepad)) {
        pad_sticks_for(slot, s32(player_index + 1), out);
        return 1;
    }
    // Reached only when player 0 has no keyboard or open gamepad. The keyboard is read first
    // because the gamepad pass overwrites only deflected sticks.
    if (player_index == 0 && dev_any_input_enabled()) {
        psx_keybinds_sticks(plat_sdl_keyboard_state(), 1, out);
        dev_any_controller_sticks(out);
        return 1;
    }
    return 0;
}

// Matches a token anywhere in the name regardless of case, so a name containing "G29" is a wheel;
// a null or empty name is not.
bool psx_controller_name_is_wheel(const char* name)
{
    if (!name || !*name)
        return false;
    std::string lower(name);
    for (char& c : lower)
        c = char(std::tolower((unsigned char)c));
    for (const char* token : k_wheel_tokens)
        if (lower.find(token) != std::string::npos)
            return true;
    return false;
}

// Meant to be repeatable: a slot whose gamepad is still wanted keeps its handle. Slot 1 chooses
// first, but choose_device leaves it no device that slot 2 holds open.
void refresh_player_devices(void)
{
    psx_local_mouse_reset();
    for (int i = 0; i < 2; i++) {
        PlayerInput& slot = g_players[i];
        const PlayerInput& other = g_players[1 - i];
        keep_or_close(slot);
        if (slot.kind == PSX_PLAYER_GAMEPAD && !slot.gamepad)
            if (const s32 id = choose_device(slot, other))
                open_device(slot, i + 1, id);
        // During netplay the host devices are still refreshed, but what SIO was told about the
        // ports is not changed.
        if (!psx_netplay_active())
            tell_sio(u32(i), slot);
    }
}

// Also works on slots without a gamepad. The slot's kind and wanted device survive, so
// refresh_player_devices can open it again.
void close_controller(void)
{
    for (PlayerInput& slot : g_players) {
        close_slot_gamepad(slot);
        clear_slot_extras(slot);
    }
}
