// Pad sampling: once per guest frame, offline, the host frame writes what the local players
// hold into SIO's two pad ports through the mod pad extension (mods/runtime/pad_ext.h) and
// the host callbacks below; the netplay admission barrier captures the local pad with the
// exclusive capture instead. Also the mod controller policy that may present a pad as analog
// or digital, the self-check's override word and PSX_HOLD_PADS. Main thread only, while no
// guest code runs.
#pragma once

#include "mods/runtime/pad_ext.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/psx_net_pad.h"

// Which host inputs may count for a slot when the policy is asked.
struct PadSources {
    u8 own_device;
    u8 keyboard;
    u8 any_gamepad; // every connected gamepad (player 1 with PSX_DEV_INPUT)
};

// The record a mod controller policy receives (48 bytes, little-endian u32s).
struct ZUDIvaControllerPolicyQuery {
    u32 struct_size; // 48
    u32 player;      // 1-based
    u32 player_index;
    u32 default_mode; // 2 digital, else 1
    u32 current_mode;
    u32 stick_moved;
    u32 dpad_active;
    u32 buttons;
    u32 sticks[4];
};
static_assert(sizeof(ZUDIvaControllerPolicyQuery) == 48);

// A mod's presentation policy for one player: returns the mode to present, 1 analog or 2
// digital (anything else is refused).
using ModControllerPolicyFn = u32 (*)(const ZUDIvaControllerPolicyQuery* query);
struct ModControllerPolicy {
    ModControllerPolicyFn callback; // null: none installed
    s32 initial_mode;               // 1 or 2
    s32 config_capable;             // 0 or 1
};
extern ModControllerPolicy g_mod_controller_policy[2];
extern s32 g_mod_controller_mode_override[2]; // -1 none, else 1 or 2

void sample_pad_into_sio(void);
bool capture_pad_slot_view(s32 player_index, PsxNetPad* out, bool neutral, bool want_sticks);
bool capture_pad_slot_exclusive(s32 player_index, PsxNetPad* out, s32 port);
s32 controller_policy_resolve_mode(s32 player_index, s32 player, s32 mode, const PadSources& sources,
                                   const PlayerInput& slot, u16 buttons, const u8 sticks[4]);
void apply_input_override_to_sio(u16 buttons);
void env_pad_hold_apply(void);

// The host's side of the mod pad extension, in the table's order (context null).
void pad_ext_host_callbacks(PadExtHostCallbacks* table);
// Its host extras, also asked by the netplay admission barrier for the local player.
void pad_ext_host_extras(void* context, s32 player_index, u32* flags, u32* left_trigger, u32* right_trigger);

// The mode a slot's port allows: 2 behind a multitap without multitap analog, else the slot's.
s32 pad_port_mode(u32 port, const PlayerInput& slot);
