// Settings the perspective transform consults beside the registers: render pose and view,
// field-of-view scale of H, widescreen squash and sky-dome expansion with their call sites,
// the dome probe and depth statistics. The defaults leave RTPS/RTPT at the console's exact
// results. RTPS/RTPT read and update the record (gte_geometry.cpp); the setters below are
// gte_projection_settings.cpp's, for render passes and the debug server (the host's own are
// in gte_host_settings.h).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct GteRenderPose {
    s32 size; // non-zero when a pose is set
    s32 m[9]; // rotation, row-major, 0x1000 = 1.0
    s32 view[3];
    s32 custom_projection, custom_divisor, custom_gain_x, custom_gain_y, custom_offset_x, custom_offset_y;
};

struct GteDomeProbeEntry {
    u32 site, count, max_sz;
};

enum { GTE_DOME_SITES_MAX = 32, GTE_DOME_PROBE_ENTRIES = 48 };

struct GteProjectionSettings {
    s32 ws_xnum = 1, ws_xden = 1;
    u32 h_scale_num = 1, h_scale_den = 1;
    u32 ws_suppress = 0;
    s32 ws_far_threshold = 900;
    u32 ws_dome_on = 0;
    s32 ws_dome_num = 1, ws_dome_den = 1;
    u32 ws_dome_call_sites[GTE_DOME_SITES_MAX] = {};
    u32 ws_dome_call_sites_n = 0;
    u32 dome_probe_on = 0;
    s32 dome_probe_thr = 4000;
    GteDomeProbeEntry dome_probe[GTE_DOME_PROBE_ENTRIES] = {};
    s32 ws_sz_min = 0x7FFFFFFF, ws_sz_max = 0, ws_sz_n = 0, ws_sz_far = 0;
    GteRenderPose render_pose = {};
    u8 render_rotate = 0;
    s32 render_view[3] = {};
};

extern GteProjectionSettings g_gte_projection;

// H after the field-of-view scale (netplay keeps the console's H).
u32 gte_scaled_h_slow(u32 h);
inline u32 gte_scaled_h(u32 h) {
    return g_gte_projection.h_scale_num == g_gte_projection.h_scale_den ? h : gte_scaled_h_slow(h);
}

// Widescreen hooks.
int gte_ws_set_suppress(int flag);
void gte_ws_set_far_threshold(s32 value);
s32 gte_ws_get_far_threshold();
// Smallest and largest SZ3, vertices and far vertices counted since the last read (min 0
// when none); reading starts the count afresh.
void gte_ws_get_sz_stats(s32* min, s32* max, s32* count, s32* far);
s32 gte_ws_set_dome_expand(int flag, int a, int b); // returns the numerator
void gte_dome_probe(int flag, s32 threshold);
u32 gte_dome_probe_dump(u32* sites, u32* counts, u32* max_depths, u32 capacity);

// Render pose and view of render passes (validated by the render-pass interface).
struct GteRenderView {
    s32 x, y, z;
};
s32 gte_render_pose_set(const GteRenderPose* pose); // returns the view's z
void gte_render_pose_get(GteRenderPose* out);
void gte_render_view_set(const GteRenderView* view);
void gte_render_view_get(GteRenderView* out);

// Diagnostic rings this system does not keep: totals 0, dumps empty.
u32 gte_rtp_ring_total();
u32 gte_latch_total();
u32 gte_intpl_ring_total();
u32 gte_rtp_ring_dump_json(char* buffer, u32 capacity);
u32 gte_latch_dump_json(char* buffer, u32 capacity);
u32 gte_intpl_ring_dump_json(char* buffer, u32 capacity);
u32 gte_fstat_dump_json(char* buffer, u32 capacity);
