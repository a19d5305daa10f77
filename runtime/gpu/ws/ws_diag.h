// The widescreen engine's diagnostics: the state record, the backdrop ring and the HUD
// prepass as JSON fragments (without braces, for the caller to embed), per-site aspect-cone
// counters, the NCLIP rescue count, and the census of drawn primitives with its CSV dump.
// Callers: the debug server, the frame-present log, GP0 execution (census records).
// Emulation thread.
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"

// Each writes at most size bytes (text NUL-terminated when size > 0) and returns the length.
size_t psx_ws_backdrop_ring_json(char* buf, size_t size);
size_t psx_ws_ui_groups_json(char* buf, size_t size);
// out[0] = address OR 0x80000000, out[2..17] = the site's eight 64-bit counters; 0 when no
// site has that address or out is null (nothing written).
int gpu_ws_get_aspect_cone_site_debug(u32 address, u32 out[18]);
u64 gpu_ws_native_wide_nclip_rescues(void);
// At present (the renderers): the backdrop debug filter's running counts become the latched
// ones and start over; the tagged count is returned.
u32 psx_ws_dbg_gate_frame_snapshot(void);

// Census of drawn primitives: a ring of the newest 2,097,152 records, created by the first
// drawing command while the census is on.
enum { WS_CENSUS_RECORDS = 1 << 21 };
struct WsCensusRecord {
    u32 frame, src;
    s16 cam_x, cam_y, x, y, x_min, x_max, base_x;
    u8 op, tagged;
};
extern s32 ws_census_on;
int gpu_ws_census_set(int flag);
u64 gpu_ws_census_seq(void);
// GP0 execution: one record of the drawing command in the command buffer.
void ws_census_note(u32 op);
// The records of frames first..last as CSV at path, a relative name inside the working
// folder: the lines written after the header; 0 without a census, (u32)-1 when the name is
// refused or the file cannot be written.
u32 gpu_ws_census_dump(u32 first, u32 last, const char* path);

// The state record, in the order the debug server prints it. Frames are frame-counter
// values; the backdrop part is the sprite-backdrop grid's latest verdict (ws_bdx).
struct GpuWsDebug {
    s32 configured, active, game_mode, present_native_43;
    s32 x_margin, activation_margin;
    s32 squash[2], mode, nw_extra;
    s32 view_anchor, view_left, view_right, view_shift, view_padding[2];
    u64 cur_frame;
    u32 bg2d_generations, last_tag_frame, last_3d_frame, gte_verts, last_world3d_frame, ovh_prims, last_ovh_frame;
    struct {
        s32 configured, in_place, dense, ot_rank; // ot_rank -1: none
        u64 candidates, transforms;
    } auto_ui;
    struct {
        u64 counters[8]; // calls, 4:3 identity, vanilla, visible, guard, hysteresis keep, outside, queue reject
        u32 queue_highwater[3];
    } aspect_cone;
    struct {
        u64 calls, identity_43;
        u32 max_vanilla, max_widened;
    } terrain_angle;
    struct {
        s32 veto;
        u32 eval_frame, rects;
        s32 full, short_, x[2], reveal;
        u32 canon_pct, left_pct, right_pct, last_short;
        u64 evaluations, short_frames;
    } backdrop;
};
void gpu_ws_get_debug(GpuWsDebug* out); // a null pointer is ignored
