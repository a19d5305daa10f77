// The mod pad extension: how the mod runtime resolves one player's pad from the host's
// capture, a mod controller source and a mod pad transform. It knows nothing of host devices
// and reaches them through the host's callback table (built by pad sampling for each call).
// Invalid states and outputs never reach the guest: a neutral pad does, with a line on the
// first and every 600th. Main thread only (the host frame and the netplay barrier).
#pragma once

#include "mods/runtime/psx_mod_session.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/ports/psx_net_pad.h"

// The records a plugin fills or receives (psx_mod_session.h), as this side relies on them.
static_assert(sizeof(ZUDIvaControllerState) == 28);
static_assert(sizeof(ZUDIvaPadFrame) == 44);
static_assert(sizeof(ZUDIvaPadOutput) == 40);
static_assert(sizeof(ZUDIvaPadTransform) == 16 + sizeof(void*));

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
// (false when no source is installed; *release set on the one neutral frame after a source
// was removed). Reset removes every source (each leaving its neutral frame) at session start.
void mod_controller_source_begin_frame(void);
bool mod_controller_source_sample(u32 player_index, ZUDIvaControllerState* out, s32* release);
int mod_controller_source_present(u32 player_index);
void mod_controller_source_reset(void);
// The mod pad transforms: the kind one wants presented at first (-1 none), running one
// (false when none is installed and no release frame is due), and the session-start reset.
s32 mod_pad_transform_initial_type(u32 player_index);
void mod_pad_transform_reset(void);
bool mod_pad_transform_run(u32 player_index, const ZUDIvaPadFrame* frame, const ZUDIvaPadOutput* base,
                           ZUDIvaPadOutput* out);
