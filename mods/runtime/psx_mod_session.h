/* What a plugin calls for the running session: host settings it chooses for this session
 * (each put back at the next session start), a controller source or pad transform for a
 * player, and named providers of its host-side state for machine snapshots. Settings return
 * 1 when selected and 0 when refused (a refusal keeps the previous value and prints one line
 * to standard error). Main thread only. Plain C. */
#ifndef CORVANE_PSX_MOD_SESSION_H
#define CORVANE_PSX_MOD_SESSION_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* --- Host settings for this session --- */

void psx_mod_set_texture_filter(int filter); /* 0-2; others ignored */
int psx_mod_allow_direct_shortcut(uint32_t shortcut); /* 0 rewind, 1 menu, 2 fast forward, 3 its toggle */
int psx_mod_set_rewind_blocked(int blocked);
int psx_mod_set_savestate_blocked(int blocked);
int psx_mod_set_host_rumble(uint32_t player, uint32_t on, uint32_t strength);
int psx_mod_set_widescreen_hud_size(uint32_t proportional);
int psx_mod_set_fixed_display_aspect(uint32_t w, uint32_t h);
int psx_mod_set_adaptive_display_aspect(uint32_t w, uint32_t h);
int psx_mod_set_native_vblank_rate(uint32_t rate); /* 0 uncapped, else 60-1000 */
int psx_mod_set_frame_interpolation(uint32_t fps);  /* 0 display refresh, else 60-1000 */
int psx_mod_set_frame_interpolation_blend(uint32_t blend);
int psx_mod_set_frame_interpolation_source(uint32_t source);
int psx_mod_set_auto_skip_fmv(int on);
int psx_mod_set_bezel_artwork(const char* path);
int psx_mod_set_load_acceleration(uint32_t multiplier, uint32_t release_frames);
int psx_mod_set_disc_speed(uint32_t divisor, uint32_t instant_budget);
int psx_mod_set_controller_mode_override(uint32_t player, uint32_t mode); /* 1 analog, 2 digital */
/* The controller code asks callback which mode to present (1 analog, 2 digital). */
typedef struct ZUDIvaControllerPolicyQuery ZUDIvaControllerPolicyQuery;
typedef uint32_t (*PsxModControllerPolicyFn)(const ZUDIvaControllerPolicyQuery* query);
int psx_mod_set_controller_presentation_policy(uint32_t player, PsxModControllerPolicyFn callback,
                                               uint32_t initial_mode, uint32_t configurable);
int psx_mod_set_internal_resolution(uint32_t lines); /* 0 none, else 120-8192 */
/* Once per presented frame, in registration order, for the life of the process. */
typedef void (*PsxModFrameHookFn)(void);
void mod_register_frame_hook(PsxModFrameHookFn callback);

/* --- Controller sources and pad transforms (records in mods/runtime/pad_ext.h) --- */

/* A controller source's state for one frame. Neutral: {28, 0xFFFF, 128, 128, 128, 128, 1}. */
typedef struct ZUDIvaControllerState {
    uint32_t struct_size; /* 28 */
    uint32_t buttons;     /* active low, at most 0xFFFF */
    uint32_t lx, ly, rx, ry; /* at most 255, 128 centre */
    uint32_t analog;      /* 0: the sticks are centred; else 1 */
} ZUDIvaControllerState;

/* What a pad transform sees: the resolved pad and the host's extras. */
typedef struct ZUDIvaPadFrame {
    uint32_t struct_size; /* 44 */
    uint32_t player;
    uint32_t buttons;
    uint32_t lx, ly, rx, ry;
    uint32_t type;   /* 0 digital, 1 analog, 2 JogCon, 3 NeGcon */
    uint32_t extras; /* 1 a host gamepad, 2 it has a left trigger axis, 4 a right one */
    uint32_t left_trigger, right_trigger; /* 0-255 */
} ZUDIvaPadFrame;

/* What a pad transform returns. */
typedef struct ZUDIvaPadOutput {
    uint32_t struct_size; /* 40 */
    uint32_t buttons;     /* at most 0xFFFF */
    uint32_t type;        /* 0-3, one of the transform's allowed types */
    uint32_t lx, ly, rx, ry;
    uint32_t negcon_1, negcon_2, negcon_3; /* the NeGcon's three analog values (type 3) */
} ZUDIvaPadOutput;

typedef int (*PsxModPadTransformFn)(const ZUDIvaPadFrame* frame, ZUDIvaPadOutput* output);
typedef struct ZUDIvaPadTransform {
    uint32_t struct_size;   /* 24 */
    uint32_t allowed_types; /* bit mask of pad types 0-3, 1-15 */
    uint32_t initial_type;  /* presented when the devices open; its bit in the mask */
    uint32_t reserved;
    PsxModPadTransformFn transform; /* 0 keeps the candidate output as it was */
} ZUDIvaPadTransform;

/* Fills the state for this frame; 0 leaves the neutral state. */
typedef int (*PsxModControllerSourceFn)(ZUDIvaControllerState* state);
/* Player 0-1; null removes the source (one neutral frame follows). */
int psx_mod_set_controller_source(uint32_t player, PsxModControllerSourceFn source);
/* Player 0-1; null removes the transform. The record is copied. */
int psx_mod_set_pad_transform(uint32_t player, const ZUDIvaPadTransform* transform);

/* --- Plugin state in machine snapshots --- */

typedef struct ZUDIvaSnapshotProvider {
    uint32_t version;                                    /* not 0 */
    uint32_t (*bytes)(void);                             /* size of the record */
    int (*write)(uint8_t* buffer, uint32_t size);        /* not 0 when written */
    int (*validate)(const uint8_t* data, uint32_t size); /* not 0 when the record is acceptable */
    void (*read)(const uint8_t* data, uint32_t size);
    int (*ready)(void); /* optional: 0 while the state can be neither captured nor replaced */
} ZUDIvaSnapshotProvider;
typedef int (*PsxModSnapshotReadyFn)(void);
typedef int (*PsxModSnapshotValidateFn)(const uint8_t* data, uint32_t size);
typedef void (*PsxModSnapshotLoadedFn)(const uint8_t* snapshot, size_t size);

/* Names follow the plugin id rule; one registration per name (providers and guards share
 * 64 places, in name order). */
int psx_mod_register_snapshot_provider(const char* name, const ZUDIvaSnapshotProvider* provider);
/* A version with validate stands for records of a provider that is gone (8 at most). */
int psx_mod_register_snapshot_guard(const char* name, PsxModSnapshotReadyFn ready, uint32_t version,
                                    PsxModSnapshotValidateFn validate);
int psx_mod_register_snapshot_loaded_observer(const char* name, PsxModSnapshotLoadedFn callback);

#ifdef __cplusplus
}
#endif

#endif
