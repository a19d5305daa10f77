// The host's side of the mod pad extension (pad_capture.h): the ten callbacks pad_ext_resolve
// reaches the player slots, the mod controller source, the policy and SIO's pad state
// through (the host's triggers, which a pad transform receives, also a debug client's forced
// ones). Keeps no state; the table is built on the sampler's stack for each sampling.
#include "runtime/ports/pad_capture.h"

#include "debug/debug_server.h"
#include "host/host_shell.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/ports/psx_local_mouse.h"
#include "runtime/ports/sio_pad.h"

#include <cmath>

namespace {

// Connects the pad extension's function table to the host: thin adapters forward to the slot
// capture, SIO, the controller policy and the mouse code, and narrow the answers to the table's
// types. When a mod supplies a controller, source_resolve settles its mode, sticks and port
// connection, and source_release gives the port back the settings of the player's own slot.
// host_pad and pad_ext_host_extras report the host's own pad and trigger levels. Adapters that
// index the two-entry player tables check the index first.
bool valid_player(s32 p) { return p >= 0 && p < 2; }

bool capped_port(u32 port) { return sio_pad_on_multitap(port) && !sio_get_multitap_analog(); }

// 0..32767 as 0..255, rounded to nearest.
u32 trigger_byte(s32 v)
{
    if (v < 1)
        return 0;
    if (v >= 32767)
        return 255;
    // Adding 0.5 before the floor rounds to nearest: 16384 scales to about 127.504 and gives 128.
    // The early returns keep out-of-range travel inside a byte.
    return u32(std::floor(double(v) * 255.0 / 32767.0 + 0.5));
}

int guard_active(void*) { return savestate_input_guard_active() ? 1 : 0; }

int capture_local(void*, s32 p, PsxNetPad* out, s32 guard)
{
    // The guard asks for a neutral capture: buttons are released and sticks centred, but the pad
    // type is still resolved, so the guest sees no change of controller.
    return capture_pad_slot_view(p, out, guard != 0, false) ? 1 : 0;
}

int source_sample(void*, s32 p, ZUDIvaControllerState* out, s32* release)
{
    *release = 0;
    // The index test comes first, so a negative player never reaches the unsigned cast; *release
    // is already 0 in that case.
    return valid_player(p) && mod_controller_source_sample(u32(p), out, release) ? 1 : 0;
}

void source_release(void*, s32 p, PsxNetPad* out)
{
    if (!valid_player(p))
        return;
    const PlayerInput& slot = g_players[p];
    const ModControllerPolicy& policy = g_mod_controller_policy[p];
    const s32 mode = pad_port_mode(u32(p), slot);
    // The policy's callback is not asked here; its declared initial mode stands in until a later
    // resolve.
    const s32 presented = policy.callback ? policy.initial_mode : mode;
    sio_set_pad_connected(u32(p), slot.kind != PSX_PLAYER_NONE || (p == 0 && dev_any_input_enabled()));
    sio_set_pad_config_capable(u32(p), policy.callback ? policy.config_capable : (mode != 2 || slot.is_wheel));
    *out = {0xFFFF, 0x80, 0x80, 0x80, 0x80, u8(presented == 1 ? SIO_PAD_ANALOG : SIO_PAD_DIGITAL), 1};
}

void source_resolve(void*, s32 p, const ZUDIvaControllerState* state, s32 guard, PsxNetPad* pad)
{
    if (!valid_player(p))
        return;
    const PlayerInput& slot = g_players[p];
    const ModControllerPolicy& policy = g_mod_controller_policy[p];
    // Only the sticks come from state; pad->buttons must already be filled in by the caller, as
    // the policy query below reads it.
    pad->lx = u8(state->lx), pad->ly = u8(state->ly), pad->rx = u8(state->rx), pad->ry = u8(state->ry);
    pad->valid = 1;
    const bool capped = capped_port(u32(p));
    s32 mode = pad_port_mode(u32(p), slot);
    // A port capped to digital by a multitap ignores the override.
    if (g_mod_controller_mode_override[p] >= 0 && !capped)
        mode = g_mod_controller_mode_override[p];
    const s32 requested = state->analog == 1 ? mode : 2;
    const PadSources sources = {u8(slot.kind != PSX_PLAYER_NONE), 1, u8(p == 0 && dev_any_input_enabled())};
    // Copied before the centring below, so the policy sees the real stick positions.
    const u8 sticks[4] = {pad->lx, pad->ly, pad->rx, pad->ry};
    const s32 r = controller_policy_resolve_mode(p, p + 1, requested, sources, slot, pad->buttons, sticks);
    // A policy answering 1 still cannot present analog on a capped port or for a source with
    // analog 0.
    const bool analog = state->analog != 0 && !capped && r == 1;
    pad->type = analog ? SIO_PAD_ANALOG : SIO_PAD_DIGITAL;
    if (!analog || guard)
        pad->lx = pad->ly = pad->rx = pad->ry = 0x80;
    if (guard)
        pad->buttons = 0xFFFF;
    sio_set_pad_connected(u32(p), 1);
    sio_set_pad_config_capable(u32(p), policy.callback ? policy.config_capable : requested != 2);
}

void mouse_reset(void*) { psx_local_mouse_reset(); }

void mouse_fold(void*, s32 valid, s32 kind, u16 buttons, u8* right_x, u8* right_y)
{
    psx_local_mouse_pad(valid != 0, kind != 0, buttons, *right_x, *right_y);
}

int pad_transform(void*, s32 p, const ZUDIvaPadFrame* frame, const ZUDIvaPadOutput* base, ZUDIvaPadOutput* out)
{
    return valid_player(p) && mod_pad_transform_run(u32(p), frame, base, out) ? 1 : 0;
}

int host_pad(void*, s32 p, u16* buttons, u8 sticks[4])
{
    PsxNetPad pad;
    // Sticks are requested even for a digital slot, and no guard is applied.
    if (!valid_player(p) || !capture_pad_slot_view(p, &pad, false, true))
        return 0;
    *buttons = pad.buttons;
    sticks[0] = pad.lx, sticks[1] = pad.ly, sticks[2] = pad.rx, sticks[3] = pad.ry;
    return 1;
}

// A debug client's forced triggers stand for the host gamepad's on port 1, which both of its
// forcings drive: the trigger override first, else the host layer's.
bool debug_triggers(s32 p, u32* flags, u32* left_trigger, u32* right_trigger)
{
    int lt = 0, rt = 0;
    u8 host_lt = 0, host_rt = 0;
    if (p != 0)
        return false;
    if (!debug_server_get_trigger_override(&lt, &rt)) {
        if (!debug_server_get_host_pad(nullptr, nullptr, &host_lt, &host_rt))
            return false;
        lt = host_lt, rt = host_rt;
    }
    *flags = 1 | 2 | 4;
    *left_trigger = u32(lt), *right_trigger = u32(rt);
    return true;
}

} // namespace

void pad_ext_host_extras(void*, s32 p, u32* flags, u32* left_trigger, u32* right_trigger)
{
    *flags = *left_trigger = *right_trigger = 0;
    // Flag 1 means a pad is present; 2 and 4 mean the left and right levels are filled in. A pad
    // without trigger axes therefore reports 1 and two zero levels.
    if (!valid_player(p) || debug_triggers(p, flags, left_trigger, right_trigger))
        return;
    SDL_Gamepad* pad = g_players[p].kind == PSX_PLAYER_GAMEPAD ? g_players[p].gamepad : nullptr;
    if (!pad)
        return;
    *flags = 1;
    if (plat_sdl_gamepad_has_axis(pad, PSX_AXIS_TRIGGER_LEFT)) {
        *flags |= 2;
        *left_trigger = trigger_byte(plat_sdl_gamepad_axis(pad, PSX_AXIS_TRIGGER_LEFT));
    }
    if (plat_sdl_gamepad_has_axis(pad, PSX_AXIS_TRIGGER_RIGHT)) {
        *flags |= 4;
        *right_trigger = trigger_byte(plat_sdl_gamepad_axis(pad, PSX_AXIS_TRIGGER_RIGHT));
    }
}

void pad_ext_host_callbacks(PadExtHostCallbacks* table)
{
    *table = {nullptr,      guard_active, capture_local,       source_sample, source_release, source_resolve,
              mouse_reset, mouse_fold,   pad_ext_host_extras, pad_transform, host_pad};
}
