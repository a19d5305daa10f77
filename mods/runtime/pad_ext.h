// The mod pad extension: how the mod runtime resolves one player's pad from the host's
// capture, a mod controller source and a mod pad transform. It knows nothing of host devices
// and reaches them through the host's callback table (built by pad sampling for each call).
// Not built yet: runtime/stubs/pad_ext_stub.cpp stands in with no source or transform
// installed, calling the table in the resolution order.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/ports/psx_net_pad.h"

// A mod controller source's state for one frame (validated before the host sees it).
struct ZUDIvaControllerState {
    u32 struct_size; // 28
    u32 buttons;     // active low, 0..0xFFFF
    u32 lx, ly, rx, ry;
    u32 analog; // 0: the sticks are centred
};
static_assert(sizeof(ZUDIvaControllerState) == 28);

// What a mod pad transform sees: the resolved pad and the host extras.
struct ZUDIvaPadFrame {
    u32 struct_size; // 44
    u32 player_index;
    u32 buttons;
    u32 lx, ly, rx, ry;
    u32 type;
    u32 host_flags; // 1 gamepad present, 2 left trigger, 4 right trigger
    u32 left_trigger, right_trigger;
};
static_assert(sizeof(ZUDIvaPadFrame) == 44);

// What a mod pad transform returns.
struct ZUDIvaPadOutput {
    u32 struct_size; // 40
    u32 buttons;
    u32 lx, ly, rx, ry;
    u32 type;
    u32 reserved[3];
};
static_assert(sizeof(ZUDIvaPadOutput) == 40);

// The host side, in resolution order; context is handed back to every callback.
struct PadExtHostCallbacks {
    void* context;
    int (*guard_active)(void* context);
    int (*capture_local)(void* context, s32 player_index, PsxNetPad* out, s32 guard);
    int (*source_sample)(void* context, s32 player_index, ZUDIvaControllerState* out, s32* release);
    void (*source_release)(void* context, s32 player_index, PsxNetPad* out);
    void (*source_resolve)(void* context, s32 player_index, const ZUDIvaControllerState* state, s32 guard,
                           PsxNetPad* pad);
    void (*mouse_reset)(void* context);
    void (*mouse_fold)(void* context, s32 valid, s32 kind, u16 buttons, u8* right_x, u8* right_y);
    void (*host_extras)(void* context, s32 player_index, u32* flags, u32* left_trigger, u32* right_trigger);
    int (*pad_transform)(void* context, s32 player_index, const ZUDIvaPadFrame* frame, const ZUDIvaPadOutput* base,
                         ZUDIvaPadOutput* out);
    int (*host_pad)(void* context, s32 player_index, u16* buttons, u8 sticks[4]);
};

// Resolves one player's pad: the guard, a source's release or sample (ANDed with the local
// capture), else the local capture; then a transform; then, for player index 0, the local
// mouse fold (or its reset under the guard or for a NeGcon). False when nothing gave a pad.
bool pad_ext_resolve(const PadExtHostCallbacks* host, u32 player_index, PsxNetPad* out);

// The host's live-input record: a zero word, then one word per condition that holds the mouse
// and pads back (headless, netplay match, resimulation, self-check lock, self-check
// resimulation, render pass, save-state menu, rewind browser, save-state input guard).
struct PadExtLiveRecord {
    u32 word[10];
};
// True when the record exists and every word is 0.
bool pad_ext_live(const PadExtLiveRecord* record);

// The mod controller sources: a new frame for the per-frame cache, and one player's state
// (false when no source is installed; *release set when the source was just removed).
void mod_controller_source_begin_frame(void);
bool mod_controller_source_sample(u32 player_index, ZUDIvaControllerState* out, s32* release);
// The mod pad transforms: the kind one wants presented at first (-1 none), and running one
// (false when none is installed).
s32 mod_pad_transform_initial_type(u32 player_index);
bool mod_pad_transform_run(u32 player_index, const ZUDIvaPadFrame* frame, const ZUDIvaPadOutput* base,
                           ZUDIvaPadOutput* out);
