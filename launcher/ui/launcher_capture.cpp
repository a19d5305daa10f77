// Capture routing: Escape and Backspace first, then the camera and hotkey captures, then the
// player's pad (only the pad the player holds binds), the assist shortcuts from any pad, and
// keys and mouse buttons into the console's key slots.
#include "launcher/ui/launcher_capture.h"

#include <cstring>

#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_input.h"
#include "launcher/core/window/launcher_input.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_pad_labels.h"
#include "platform/sdl/plat_sdl_input.h"

namespace {

// The d-pad buttons up, down, left, right by capture slot 0-3.
constexpr int kExpect[4] = {11, 12, 13, 14};
// The bound is exclusive on the ignored side: 19999 is dropped, while 20000 and -20000 both count
// as a deliberate push.
constexpr int kAxisThreshold = 20000;

int player_index(const LauncherModel* m) { return m->player; }

// Callers write the binding before coming here, because the write reads capture_button and
// capture_slot of the step that is ending.
void advance_or_end(LauncherModel* m)
{
    if (m->map_all_active)
        launcher_model_map_all_advance(m);
    else
        launcher_model_cancel_capture(m);
}

// SDL numbers the Ctrl, Shift, Alt and GUI keys, left and right, 224 to 231. A hotkey capture
// skips them so that Ctrl held before F5 does not end it; the F5 press then brings Ctrl along in
// its mods.
bool is_modifier_scancode(int sc) { return sc >= 224 && sc <= 231; }

void clear_binding(LauncherModel* m)
{
    // The player index is zero-based here, and the binds calls take it plus one.
    const int p = player_index(m);
    if (m->capture_pad) {
        if (m->assist_capturing)
            launcher_model_set_captured_pad(m, 0);
        else
            launcher_binds_set_pad_button(m, p + 1, m->capture_button, 0, 0, 0);
    } else if (m->assist_capturing) {
        launcher_model_set_captured_key(m, 0);
    } else if (!m->system_profile || m->system_profile->key_slots < 2) {
        launcher_binds_set_button(m, p + 1, m->capture_button, 0);
    } else if (launcher_model_console_is(m, "psx")) {
        launcher_binds_set_button_slot(m, p + 1, m->capture_button, m->capture_slot, 0);
    } else {
        launcher_binds_set_field(m, p + 1, m->capture_button, m->capture_slot, 0, -1);
    }
    advance_or_end(m);
}

void route_player_pad(LauncherModel* m, const PlatSdlInputEvent& e)
{
    const bool psx = launcher_model_console_is(m, "psx");
    const bool analog = psx || launcher_model_console_is(m, "n64");
    int32_t inst = 0;
    const int r = launcher_pad_capture_resolve(m, g_pads, g_pad_count, &inst);
    // A resolved pad must be the sender of the event. With no particular pad (0) any pad may bind,
    // except on psx and n64, where such events are dropped; -1 drops them on every console.
    const bool from_player = (r == 1 && e.gamepad_id == inst) || (r == 0 && !analog);
    if (!from_player)
        return;
    // The event that ends the wait is used up here and never stored, so a button still held from
    // before the capture cannot bind itself. Button releases bind nothing further down, but they
    // matter at this point.
    if (m->capture_wait_release) {
        end_release_wait(m, e.gamepad_id, r, analog, inst);
        return;
    }
    const int slot = m->capture_button;
    if (e.kind == PLAT_SDL_EVENT_GAMEPAD_AXIS) {
        if (e.axis_value > -kAxisThreshold && e.axis_value < kAxisThreshold)
            return;
        // For example, slot 5 refuses axis 1 but takes axis 4, and slot 16 takes both.
        if (psx && e.axis <= 3 && (slot < 16 || slot > 23))
            return; // sticks bind only the analog-stick slots; triggers bind anywhere
        store_captured_pad_input(m, 2, e.axis, e.axis_value >= 0 ? 1 : -1);
    } else if (e.kind == PLAT_SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
        const int b = e.pad_button;
        if (psx) {
            // D-pad slots accept only their own direction: slot 2 takes button 13 and ignores the
            // rest. The next test is the reverse, keeping buttons 11 to 14 out of the other slots.
            // A refused press leaves the capture armed.
            if (slot >= 0 && slot <= 3 && b != slot + 11)
                return;
            if ((slot < 0 || slot > 3) && b >= 11 && b <= 14)
                return;
        }
        store_captured_pad_input(m, 1, b, 0);
    }
}

// Packs one pad input into a single number: axes from 100 up, chords from 1000 up, and a lone
// button as the model translates it. Inputs that return early leave the capture armed.
void route_assist_pad(LauncherModel* m, const PlatSdlInputEvent& e)
{
    int32_t value = 0;
    if (e.kind == PLAT_SDL_EVENT_GAMEPAD_AXIS) {
        if (e.axis_value > -kAxisThreshold && e.axis_value < kAxisThreshold)
            return;
        // Two values per axis, the odd one for the positive direction: axis 4 pushed positive
        // gives 109, axis 1 pushed negative gives 102.
        value = 100 + 2 * e.axis + (e.axis_value > 0 ? 1 : 0);
    } else if (e.kind == PLAT_SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
        uint32_t mask = launcher_input_gamepad_button_mask(uint32_t(e.gamepad_id));
        // The button of this event is added by hand, so the count below is right even if the
        // polled mask does not hold it yet. The range test keeps the shift within 32 bits.
        if (e.pad_button >= 0 && e.pad_button < 32)
            mask |= 1u << e.pad_button;
        // Two or more buttons down make a chord: buttons 0 and 9 give mask 513 and value 1513.
        if (__builtin_popcount(mask) >= 2) {
            value = 1000 + int32_t(mask);
        } else {
            // A select button pressed alone does not bind, so it can be held as the first half of
            // a chord.
            if (settings_pad_button_is_select(e.pad_button))
                return;
            value = launcher_model_assist_pad_button_capture_binding(m, m->capture_button, e.pad_button);
        }
    } else {
        return;
    }
    launcher_model_set_captured_pad(m, value);
    launcher_model_cancel_capture(m);
}

void route_keyboard(LauncherModel* m, const PlatSdlInputEvent& e)
{
    const int p = player_index(m);
    const bool multi = m->system_profile && m->system_profile->key_slots >= 2;
    if (e.kind == PLAT_SDL_EVENT_MOUSE_BUTTON_DOWN) {
        // Mouse buttons need a console with at least two key slots; a refused click is still
        // consumed by try_capture.
        if (!multi || !m->capture_mouse_allowed || e.button < 1 || e.button > 5)
            return;
        // Buttons 1 to 5 become 0x201 to 0x205, above SDL's scancodes, which stay below 512, so
        // one slot value can hold either kind.
        launcher_binds_set_button_slot(m, p + 1, m->capture_button, m->capture_slot, 0x200 + e.button);
        advance_or_end(m);
        return;
    }
    // During map-all the capture moves on after each key, so the repeats of one held key would
    // otherwise fill the following bindings too.
    if (e.kind != PLAT_SDL_EVENT_KEY_DOWN || (e.repeat && m->map_all_active))
        return;
    // This path ends the capture directly and does not step map-all.
    if (m->assist_capturing && m->binds_in_settings) {
        launcher_model_set_captured_key(m, e.scancode);
        launcher_model_cancel_capture(m);
        return;
    }
    if (!multi)
        launcher_binds_set_button(m, p + 1, m->capture_button, e.scancode);
    else if (launcher_model_console_is(m, "n64"))
        launcher_binds_set_field(m, p + 1, m->capture_button, m->capture_slot, 1, e.scancode);
    else
        launcher_binds_set_button_slot(m, p + 1, m->capture_button, m->capture_slot, e.scancode);
    advance_or_end(m);
}

} // namespace

int launcher_pad_capture_resolve(const LauncherModel* m, const LauncherPad* pads, int count, int32_t* instance)
{
    // Player source 2 is the gamepad; the index is checked first because it subscripts the
    // settings arrays.
    if (!m || m->player < 0 || m->player > 7 || m->settings.player_source[m->player] != 2)
        return -1;
    const int p = m->player;
    const int32_t bound = m->settings.player_pad_bound[p];
    const int32_t inst = m->player_pad_instance[p];
    const char* guid = m->settings.player_pad_guid[p];
    // This comes before the pad list is looked at, so a player with nothing recorded gets 0 even
    // when no pad is connected.
    if (bound == 0 && inst == 0 && !guid[0])
        return 0;
    if (!pads || count <= 0)
        return -1;
    // A recorded GUID must match as well as the instance id; an empty one accepts any pad.
    auto same_guid = [&](const LauncherPad& pad) { return !guid[0] || std::strcmp(pad.guid, guid) == 0; };
    auto found = [&](const LauncherPad& pad) {
        if (instance)
            *instance = int32_t(pad.instance_id);
        return 1;
    };
    // The bound value is the instance id plus one, leaving 0 for none: 4 matches instance 3. While
    // it is set, player_pad_instance is not consulted.
    if (bound) {
        for (int i = 0; i < count; i++)
            if (int32_t(pads[i].instance_id) + 1 == bound && same_guid(pads[i]))
                return found(pads[i]);
    } else if (inst) {
        for (int i = 0; i < count; i++)
            if (int32_t(pads[i].instance_id) == inst && same_guid(pads[i]))
                return found(pads[i]);
    }
    // Fallback when the recorded instance is not listed: the first pad with the same GUID.
    // Identical pads can share a GUID, so an instance the model reports as claimed is passed over.
    if (guid[0])
        for (int i = 0; i < count; i++)
            if (pads[i].guid[0] && std::strcmp(pads[i].guid, guid) == 0 &&
                !launcher_model_gamepad_instance_claimed(m, p, int32_t(pads[i].instance_id)))
                return found(pads[i]);
    return -1;
}

void store_captured_pad_input(LauncherModel* m, int kind, int index, int direction)
{
    if (!m)
        return;
    launcher_binds_set_pad_button(m, m->player + 1, m->capture_button, kind, index, direction);
    advance_or_end(m);
}

void end_release_wait(LauncherModel* m, int32_t instance, int resolved, bool analog_console, int32_t resolved_instance)
{
    if (!m || !m->capture_wait_release || resolved < 0)
        return;
    // Mirrors the sender rule of route_player_pad: on an analog console an unspecified pad cannot
    // end the wait, just as it cannot bind.
    if (resolved == 0 && analog_console)
        return;
    if (resolved == 1 && instance != resolved_instance)
        return;
    if (launcher_input_gamepad_at_rest(uint32_t(instance)))
        m->capture_wait_release = false;
}

bool try_capture(LauncherModel* m, const union SDL_Event* event)
{
    if (!m || !(m->capturing || m->hotkey_capturing || m->camera_capturing))
        return false;
    PlatSdlInputEvent e;
    plat_sdl_input_event(event, &e);
    const bool key_down = e.kind == PLAT_SDL_EVENT_KEY_DOWN;
    if (key_down && e.scancode == PLAT_SDL_SC_ESCAPE) {
        // All three kinds are cancelled without asking which one is armed.
        launcher_model_cancel_capture(m);
        launcher_model_cancel_hk_capture(m);
        launcher_model_cancel_camera_capture(m);
        return true;
    }
    if (key_down && e.scancode == PLAT_SDL_SC_BACKSPACE) {
        if (e.repeat)
            return true; // held Backspace clears once
        // The camera capture is tested first and the plain binding last, the same precedence as
        // for ordinary keys below.
        if (m->camera_capturing) {
            launcher_binds_set_camera(m, m->camera_index, 0);
            launcher_model_cancel_camera_capture(m);
        } else if (m->hotkey_capturing) {
            launcher_binds_set_hotkey(m, m->hotkey_index, 0, 0);
            launcher_model_cancel_hk_capture(m);
        } else if (m->capturing) {
            clear_binding(m);
        }
        return true;
    }
    if (m->camera_capturing) {
        // Any key is accepted here, modifiers included; other events are swallowed and the capture
        // stays armed.
        if (key_down) {
            launcher_binds_set_camera(m, m->camera_index, e.scancode);
            launcher_model_cancel_camera_capture(m);
        }
        return true;
    }
    if (!m->capturing) {
        if (m->hotkey_capturing && key_down && !is_modifier_scancode(e.scancode)) {
            launcher_binds_set_hotkey(m, m->hotkey_index, e.keycode, uint32_t(e.mods));
            launcher_model_cancel_hk_capture(m);
        }
        return true;
    }
    const bool pad_event = e.kind == PLAT_SDL_EVENT_GAMEPAD_AXIS || e.kind == PLAT_SDL_EVENT_GAMEPAD_BUTTON_DOWN ||
                           e.kind == PLAT_SDL_EVENT_GAMEPAD_BUTTON_UP;
    if (m->capture_pad) {
        // Keys and mouse events are consumed without effect during a pad capture, so typing does
        // not reach the interface.
        if (!pad_event)
            return true;
        if (m->assist_capturing && m->binds_in_settings)
            route_assist_pad(m, e);
        else
            route_player_pad(m, e);
        return true;
    }
    route_keyboard(m, e);
    return true;
}

void launcher_pad_capture_step(LauncherModel* m, const LauncherPad* pads, int count)
{
    if (!m || !m->capturing || !m->capture_pad)
        return;
    int32_t inst = 0;
    if (m->capture_wait_release) {
        // Polling can end the wait without an event, which a pad already at rest may not send.
        if (launcher_pad_capture_resolve(m, pads, count, &inst) == 1 && launcher_input_gamepad_at_rest(uint32_t(inst)))
            m->capture_wait_release = false;
        if (!m->capturing)
            return;
    }
    const int slot = m->capture_button;
    // Only the four psx d-pad slots complete by polling; other slots rely on events.
    if (m->capture_wait_release || slot < 0 || slot > 3 || !launcher_model_console_is(m, "psx"))
        return;
    if (launcher_pad_capture_resolve(m, pads, count, &inst) != 1)
        return;
    const uint32_t mask = launcher_input_gamepad_button_mask(uint32_t(inst));
    // Slot 1 expects button 12, so it tests bit 4096 and ignores whatever else is held.
    if (mask & (1u << kExpect[slot]))
        store_captured_pad_input(m, 1, kExpect[slot], 0);
}
