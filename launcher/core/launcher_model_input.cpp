// The Controller page's model side: sources, pad modes, deadzones, the mouse and gyro rows,
// the gamepad-claim checks and the capture state machine.
#include "launcher/core/launcher_model_input.h"

#include <cstring>

#include "launcher/core/launcher_model_saves.h"
#include "launcher/core/launcher_model_util.h"

namespace {

// Callers index the eight-entry per-player tables with the result, so an out-of-range number lands
// on the nearest player instead of past the array: -1 gives 0 and 9 gives 7.
int clamp_player(int player) { return lm_clamp(player, 0, 7); }

// The host reads two pad-mode entries: player 1's and one for everyone else.
int32_t& pad_mode_slot(LauncherModel* m, int player) { return m->settings.pad_mode[player == 0 ? 0 : 1]; }
int32_t pad_mode_slot(const LauncherModel* m, int player) { return m->settings.pad_mode[player == 0 ? 0 : 1]; }

bool profile_has_pad_modes(const LauncherModel* m) { return m->system_profile && m->system_profile->pad_mode_count > 0; }

// Follows a change of source with a matching mode: keyboard sets 2, gamepad sets 1, and source 0
// leaves the mode as it was. A profile that lists its own pad modes is skipped, because its ids
// need not be 1 and 2.
void automatic_pad_mode(LauncherModel* m, int player)
{
    if (!m->offers_pad_mode || !m->offers_analog || profile_has_pad_modes(m))
        return;
    const int32_t source = m->settings.player_source[player];
    if (source == 1)
        m->settings.pad_mode[player] = 2;
    else if (source == 2)
        m->settings.pad_mode[player] = 1;
}

// A bound value of 0 means no gamepad, since bindings are stored as instance id plus one. The
// plain instance field cannot tell this apart from a real instance 0, so the claim check reads the
// bound field.
void clear_pad(LauncherModel* m, int player)
{
    m->player_pad_instance[player] = 0;
    m->settings.player_pad_bound[player] = 0;
    m->player_pad_name[player][0] = 0;
    m->settings.player_pad_guid[player][0] = 0;
}

// This is the profile's overall button count, not that of the selected pad mode. With a 16-button
// profile and a 10-button mode, button 12 can be armed, but store_captured then drops the input.
int capture_range(const LauncherModel* m)
{
    return m->system_profile ? lm_clamp(m->system_profile->button_count, 0, 24) : 12;
}

// Starts each button capture as a key capture and drops the assist, camera and hotkey ones, so
// that one input cannot serve two captures. Callers that want a pad input must set capture_pad
// after this call, because it is reset here.
void arm_key_capture(LauncherModel* m, int button, int slot)
{
    m->capturing = true;
    m->capture_button = button;
    m->capture_slot = slot;
    m->capture_pad = false;
    m->capture_mouse_allowed = true;
    m->camera_capturing = false;
    m->assist_capturing = false;
    m->hotkey_capturing = false;
}

// Map-all listens to the pad only when the current player uses a gamepad with a known GUID;
// otherwise it captures keys.
bool map_all_pad_player(const LauncherModel* m)
{
    return m->settings.player_source[clamp_player(m->player)] == 2 && m->settings.player_pad_guid[clamp_player(m->player)][0];
}

// A captured key (pad false) or pad input into the armed capture of that kind.
void store_captured(LauncherModel* m, bool pad, int32_t value)
{
    // The kind must match, so a key pressed during a pad capture is ignored and the capture keeps
    // waiting. A successful store does not end the capture either: capturing stays set until it is
    // cancelled, replaced or map-all finishes.
    if (!m || !m->capturing || m->capture_pad != pad)
        return;
    const int index = m->capture_button;
    if (m->assist_capturing) {
        // The fixed limit of 8 holds even when assist_count is larger, so an assist row beyond the
        // eighth can be armed but nothing is stored for it.
        if (index >= 0 && index < m->assist_count && index < 8)
            (pad ? m->settings.assist_buttons : m->settings.assist_keys)[index] = value;
        return;
    }
    // The player is read when the input arrives, not when the capture was armed, so changing
    // m->player in between redirects the binding.
    const int player = clamp_player(m->player);
    if (index >= 0 && index < launcher_model_active_button_count(m, player))
        (pad ? m->settings.pad_binds : m->settings.key_binds)[player][index] = value;
}

bool psx_profile(const LauncherModel* m)
{
    return m->system_profile && m->system_profile->console_id && std::strcmp(m->system_profile->console_id, "psx") == 0;
}

} // namespace

void launcher_model_set_source(LauncherModel* m, int player, int source, int32_t instance_id, const char* name,
                               const char* guid)
{
    if (!m)
        return;
    player = clamp_player(player);
    m->settings.player_source[player] = lm_clamp(source, 0, 2);
    // The instance is kept twice: as it is, and plus one in the settings, so instance 0 is stored
    // as 1 and stays distinct from 0, no pad.
    if (source == 2) {
        m->player_pad_instance[player] = instance_id;
        m->settings.player_pad_bound[player] = instance_id + 1;
        lm_copy_text(m->player_pad_name[player], name ? name : "Gamepad", 63);
        lm_copy_text(m->settings.player_pad_guid[player], guid ? guid : "", 39);
    } else {
        clear_pad(m, player);
    }
    automatic_pad_mode(m, player);
}

int launcher_model_cycle_player_src(LauncherModel* m, int player)
{
    // The clamp comes before the null test so that a null model still gets a valid player number
    // back.
    player = clamp_player(player);
    if (!m)
        return player;
    int32_t& source = m->settings.player_source[player];
    // Goes none, keyboard, gamepad and back to none; any other stored value also falls back to
    // none.
    source = source == 0 ? 1 : source == 1 ? 2 : 0;
    automatic_pad_mode(m, player);
    return player;
}

void launcher_model_set_pad_mode(LauncherModel* m, int player, int mode)
{
    if (!m || !m->offers_pad_mode || !m->offers_analog)
        return;
    player = clamp_player(player);
    // With profile modes, only an id from the profile's list is accepted, and an unknown one
    // changes nothing.
    if (profile_has_pad_modes(m)) {
        for (int i = 0; i < m->system_profile->pad_mode_count; i++)
            if (m->system_profile->pad_modes[i].id == mode) {
                pad_mode_slot(m, player) = mode;
                return;
            }
        return;
    }
    // Without profile modes the keyboard accepts mode 2 alone, the same value automatic_pad_mode
    // gives it. For other sources the number is folded to 1 or 2: 0 becomes 1 and 7 becomes 2.
    if (m->settings.player_source[player] == 1 && mode != 2)
        return;
    pad_mode_slot(m, player) = mode < 2 ? 1 : 2;
}

// Starts from the profile's count and lets the selected pad mode override it. A stored mode that
// matches no id keeps the profile's count, and no profile at all means 12.
int launcher_model_active_button_count(const LauncherModel* m, int player)
{
    if (!m || !m->system_profile)
        return 12;
    const LauncherSystemProfile* p = m->system_profile;
    int count = p->button_count;
    const int32_t slot = pad_mode_slot(m, clamp_player(player));
    for (int i = 0; i < p->pad_mode_count; i++)
        if (p->pad_modes[i].id == slot)
            count = p->pad_modes[i].buttons;
    return lm_clamp(count, 0, 24);
}

int launcher_model_deadzone_delta(LauncherModel* m, int player, int delta)
{
    if (!m)
        return 0;
    // The sum is clamped as a whole, so a step past the end stops there: 95 plus 10 gives 100. The
    // caller gets the value actually stored.
    int32_t& dz = m->settings.player_deadzone[clamp_player(player)];
    dz = lm_clamp(dz + delta, 0, 100);
    return dz;
}

void launcher_model_set_deadzone(LauncherModel* m, int player, int percent)
{
    if (m)
        m->settings.player_deadzone[clamp_player(player)] = lm_clamp(percent, 0, 100);
}

// Compares with the stored id plus one, so asking for instance 0 looks for 1 and never matches an
// unbound player's 0. Players beyond the visible count are ignored even if their settings still
// name the pad.
int launcher_model_gamepad_instance_claimed(const LauncherModel* m, int player, int32_t instance_id)
{
    if (!m || m->allow_shared_gamepads)
        return 0;
    const int shown = launcher_model_visible_player_count(m);
    for (int p = 0; p < shown && p < 8; p++)
        if (p != player && m->settings.player_source[p] == 2 && m->settings.player_pad_bound[p] == instance_id + 1)
            return 1;
    return 0;
}

// The same check by GUID. An empty GUID is refused first, since it would otherwise match any
// gamepad player whose GUID is unknown.
int launcher_model_gamepad_claimed(const LauncherModel* m, int player, const char* guid)
{
    if (!m || lm_empty(guid) || m->allow_shared_gamepads)
        return 0;
    const int shown = launcher_model_visible_player_count(m);
    for (int p = 0; p < shown && p < 8; p++)
        if (p != player && m->settings.player_source[p] == 2 && std::strcmp(m->settings.player_pad_guid[p], guid) == 0)
            return 1;
    return 0;
}

// Either value of on puts player 0 on the keyboard source and releases its gamepad; on only
// decides whether the mouse is used as well.
void launcher_model_set_mouse_source(LauncherModel* m, int on)
{
    if (!m || !m->offers_mouse_source)
        return;
    m->settings.player_source[0] = 1;
    clear_pad(m, 0);
    automatic_pad_mode(m, 0);
    m->settings.mouse_source = on ? 1 : 0;
}

void launcher_model_set_mouse_sensitivity(LauncherModel* m, float value)
{
    if (m)
        m->settings.mouse_sensitivity = value < 0.01f ? 0.01f : value > 0.5f ? 0.5f : value;
}

void launcher_model_toggle_mouse_invert_x(LauncherModel* m)
{
    if (m)
        m->settings.mouse_invert_x = !m->settings.mouse_invert_x;
}

void launcher_model_toggle_mouse_invert_y(LauncherModel* m)
{
    if (m)
        m->settings.mouse_invert_y = !m->settings.mouse_invert_y;
}

// Any negative pad button is stored as -1, so there is a single value for unbound. No upper limit
// is checked here.
void launcher_model_set_mouse_bind(LauncherModel* m, int mouse_button, int pad_button)
{
    if (m && mouse_button >= 0 && mouse_button <= 2)
        m->settings.mouse_binds[mouse_button] = pad_button < 0 ? -1 : pad_button;
}

void launcher_model_set_gyro_sensitivity(LauncherModel* m, float value)
{
    if (m && m->offers_gyro)
        m->settings.gyro_sensitivity = value < 0.25f ? 0.25f : value > 4.0f ? 4.0f : value;
}

int launcher_model_begin_capture(LauncherModel* m, int button) { return launcher_model_begin_capture_slot(m, button, 0); }

int launcher_model_begin_capture_slot(LauncherModel* m, int button, int slot)
{
    if (!m)
        return 0;
    // The range is returned even when the button lies outside it and nothing was armed, so the
    // result does not tell whether a capture began.
    const int range = capture_range(m);
    if (button >= 0 && button < range)
        arm_key_capture(m, button, slot == 1 ? 1 : 0);
    return range;
}

int launcher_model_begin_pad_capture(LauncherModel* m, int button)
{
    if (!m)
        return 0;
    const int range = capture_range(m);
    const bool in_range = button >= 0 && button < range;
    // Arming resets capture_pad to false, so the pad flag has to be raised afterwards.
    if (in_range)
        arm_key_capture(m, button, 0);
    if (in_range || m->capturing)
        m->capture_pad = true;
    return range;
}

// Sets assist_capturing next to capturing, which makes store_captured write to the assist tables
// instead of the player's bindings.
void launcher_model_begin_assist_capture(LauncherModel* m, int index, int pad)
{
    if (!m || !m->binds_in_settings || index < 0 || index >= m->assist_count)
        return;
    m->capturing = true;
    m->assist_capturing = true;
    m->capture_pad = pad != 0;
    m->capture_button = index;
    m->capture_slot = 0;
}

void launcher_model_begin_map_all(LauncherModel* m)
{
    if (!m || !psx_profile(m))
        return;
    m->map_all_active = true;
    m->capture_wait_release = false;
    m->map_all_step = 0;
    if (m->system_profile->button_count < 1)
        return;
    // The device is worked out first but written last, because arm_key_capture turns every capture
    // into a key capture.
    const bool pad = map_all_pad_player(m);
    arm_key_capture(m, kPsxGamepadBindOrder[0], 0);
    m->capture_pad = pad;
}

void launcher_model_map_all_advance(LauncherModel* m)
{
    if (!m || !m->map_all_active)
        return;
    // Steps run from 0 to 23. The first advance arms entry 1 of the order table, the 23rd arms
    // entry 23, and the 24th ends the run and disarms the capture.
    if (++m->map_all_step >= 24) {
        m->map_all_active = false;
        m->capture_wait_release = false;
        m->capturing = false;
        m->capture_pad = false;
        m->map_all_step = 0;
        return;
    }
    const bool pad = map_all_pad_player(m);
    arm_key_capture(m, kPsxGamepadBindOrder[m->map_all_step], 0);
    // Asked for only on pad steps after the first; the first step and all keyboard steps leave it
    // false.
    m->capture_wait_release = pad;
    m->capture_pad = pad;
}

void launcher_model_set_captured_key(LauncherModel* m, int32_t code) { store_captured(m, false, code); }

void launcher_model_set_captured_pad(LauncherModel* m, int32_t value) { store_captured(m, true, value); }

// The chosen assist row gets a mask form, 1000 plus the button's bit, and other rows get the
// button number plus one. Button 3 gives 1008 on that row and 4 elsewhere. Buttons outside 0 to 31
// give 0, which also keeps the shift within 32 bits.
int32_t launcher_model_assist_pad_button_capture_binding(const LauncherModel* m, int index, int button)
{
    if (button < 0 || button > 31)
        return 0;
    if (m && index == m->assist_pad_capture_index)
        return 1000 + (int32_t)(1u << button);
    return button + 1;
}

// Ends button, assist and map-all captures together. Hotkey and camera captures stay as they are
// and have their own cancel functions.
void launcher_model_cancel_capture(LauncherModel* m)
{
    if (!m)
        return;
    m->capturing = false;
    m->capture_pad = false;
    m->assist_capturing = false;
    m->map_all_active = false;
    m->capture_wait_release = false;
    m->map_all_step = 0;
}

void launcher_model_begin_hk_capture(LauncherModel* m, int hotkey)
{
    if (!m || hotkey < 0 || hotkey > 17)
        return;
    // Clearing capturing is enough to make store_captured ignore later input, so the chosen hotkey
    // press cannot also land in a button binding.
    m->capturing = false;
    m->camera_capturing = false;
    m->hotkey_capturing = true;
    m->hotkey_index = hotkey;
}

void launcher_model_cancel_hk_capture(LauncherModel* m)
{
    if (m)
        m->hotkey_capturing = false;
}

void launcher_model_begin_camera_capture(LauncherModel* m, int index)
{
    if (!m || index < 0 || index > 11)
        return;
    m->capturing = false;
    m->capture_pad = false;
    m->hotkey_capturing = false;
    m->camera_capturing = true;
    m->camera_index = index;
}

void launcher_model_cancel_camera_capture(LauncherModel* m)
{
    if (m)
        m->camera_capturing = false;
}

void launcher_model_reset_player_bindings(LauncherModel* m, int player)
{
    if (!m || !m->binds_in_settings || !m->has_default_settings)
        return;
    player = clamp_player(player);
    // The size is that of one player's row, not of the whole table, so the other players keep
    // their bindings.
    std::memcpy(m->settings.key_binds[player], m->default_settings.key_binds[player], sizeof m->settings.key_binds[player]);
    std::memcpy(m->settings.pad_binds[player], m->default_settings.pad_binds[player], sizeof m->settings.pad_binds[player]);
}

void launcher_model_reset_assist_bindings(LauncherModel* m)
{
    if (!m || !m->binds_in_settings)
        return;
    std::memcpy(m->settings.assist_keys, m->assist_default_keys, sizeof m->settings.assist_keys);
    std::memcpy(m->settings.assist_buttons, m->assist_default_buttons, sizeof m->settings.assist_buttons);
}
