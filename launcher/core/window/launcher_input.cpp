// The launcher's gamepad slots (see launcher_input.h).
#include "launcher/core/window/launcher_input.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/plat_sdl_input.h"

namespace {

// Keeps up to eight controllers open across frames in one static slot table shared by the
// functions here. A poll asks SDL for the connected ids, fills the caller's records, opens listed
// pads that have no slot and finally closes slots whose id was not listed. The button and rest
// queries open nothing: they look in the table and read the pad there, so they depend on an
// earlier poll.
struct GamepadSlot {
    uint32_t instance_id;
    SDL_Gamepad* pad; // null = free
    int32_t gyro_enabled;
};

GamepadSlot s_open[8];

// Turns the gyro off while the handle is still open, then resets the slot; the null pad is what
// marks it free for reuse.
void close_slot(GamepadSlot& s)
{
    if (s.gyro_enabled)
        plat_sdl_gamepad_set_gyro(s.pad, false);
    plat_sdl_gamepad_close(s.pad);
    s = GamepadSlot{};
}

GamepadSlot* find_slot(uint32_t id)
{
    // The pad test comes first because a free slot has id 0, which must not match a lookup for id
    // 0.
    for (GamepadSlot& s : s_open)
        if (s.pad && s.instance_id == id)
            return &s;
    return nullptr;
}

void copy_text(char* out, size_t cap, const char* text)
{
    std::snprintf(out, cap, "%s", text ? text : "");
}

// SDL2 numbers buttons 0-20; bits 21-25 stay clear.
constexpr int k_buttons = 21;

} // namespace

int launcher_input_poll(LauncherPad* pads, int capacity, int want_gyro)
{
    if (!pads || capacity < 1)
        return 0;
    const int n = capacity < 8 ? capacity : 8;
    std::memset(pads, 0, sizeof(LauncherPad) * size_t(n));
    std::vector<int32_t> ids;
    plat_sdl_gamepads(&ids);
    if (ids.empty()) {
        for (GamepadSlot& s : s_open)
            if (s.pad)
                close_slot(s);
        return 0;
    }
    int listed = 0;
    for (int32_t id : ids) {
        // Ids past the limit are not listed, so the sweep at the end also closes them if they were
        // open: with capacity 2 and three pads, the third gets no slot.
        if (listed >= n)
            break;
        LauncherPad& p = pads[listed++];
        p.instance_id = uint32_t(id);
        const char* name = plat_sdl_gamepad_name_for_id(id);
        copy_text(p.name, sizeof p.name, name && *name ? name : "Gamepad");
        char guid[33];
        plat_sdl_joystick_guid_text(id, guid);
        copy_text(p.guid, sizeof p.guid, guid);
        GamepadSlot* slot = find_slot(p.instance_id);
        if (!slot) {
            for (GamepadSlot& s : s_open)
                if (!s.pad) {
                    // A failed open leaves the slot free, so the next poll tries this pad again;
                    // meanwhile it is still listed with its name and GUID.
                    s.pad = plat_sdl_gamepad_open(id);
                    if (s.pad) {
                        s.instance_id = p.instance_id;
                        slot = &s;
                        const std::string mapping = plat_sdl_gamepad_mapping(s.pad);
                        std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
                                     p.instance_id, p.name[0] ? p.name : "Gamepad", p.guid[0] ? p.guid : "unknown",
                                     mapping.c_str());
                    }
                    break;
                }
        }
        if (!slot)
            continue;
        if (want_gyro) {
            if (!slot->gyro_enabled) {
                // The poll that switches the gyro on reads nothing; gyro_valid can first become 1
                // on the next one.
                if (plat_sdl_gamepad_has_gyro(slot->pad) && plat_sdl_gamepad_set_gyro(slot->pad, true))
                    slot->gyro_enabled = 1;
            } else {
                float v[3];
                if (plat_sdl_gamepad_gyro(slot->pad, v)) {
                    p.gyro_valid = 1;
                    p.gyro_z = v[2];
                }
            }
        } else if (slot->gyro_enabled) {
            plat_sdl_gamepad_set_gyro(slot->pad, false);
            slot->gyro_enabled = 0;
        }
    }
    // Runs after the opening loop, so a slot freed here can first be reused by the next poll.
    for (GamepadSlot& s : s_open) {
        if (!s.pad)
            continue;
        bool still = false;
        for (int i = 0; i < listed; i++)
            still = still || pads[i].instance_id == s.instance_id;
        if (!still)
            close_slot(s);
    }
    return listed;
}

uint32_t launcher_input_gamepad_button_mask(uint32_t instance_id)
{
    const GamepadSlot* s = find_slot(instance_id);
    if (!s)
        return 0;
    uint32_t mask = 0;
    for (int b = 0; b < k_buttons; b++)
        if (plat_sdl_gamepad_button(s->pad, b))
            mask |= 1u << b;
    return mask;
}

int launcher_input_gamepad_at_rest(uint32_t instance_id)
{
    const GamepadSlot* s = find_slot(instance_id);
    if (!s)
        return 1;
    if (launcher_input_gamepad_button_mask(instance_id) != 0)
        return 0;
    for (int a = 0; a < 6; a++) {
        const int v = plat_sdl_gamepad_axis(s->pad, a);
        // An axis value of 7999 still counts as rest, 8000 does not.
        if (v < -7999 || v > 7999)
            return 0;
    }
    return 1;
}

void launcher_input_shutdown(void)
{
    for (GamepadSlot& s : s_open)
        if (s.pad)
            close_slot(s);
}
