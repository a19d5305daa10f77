// The widescreen engine's state record for the debug server and the frame-present log: the
// configuration and 4:3 decision, margins, the anchored view, the engagement stamps, the
// automatic HUD, aspect-cone and view-angle counters and the sprite-backdrop verdict. Reads the
// owners' state; owns nothing.
#include "host/host_shell.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_diag.h"
#include "runtime/gpu/ws/ws_internal.h"

void gpu_ws_get_debug(GpuWsDebug* out)
{
    if (!out)
        return;
    GpuWsDebug d{};
    d.configured = ws_xnum != ws_xden;
    d.present_native_43 = gpu_ws_present_native_43();
    d.active = d.configured && !d.present_native_43;
    d.game_mode = ws_game_mode();
    d.x_margin = psx_ws_x_margin();
    d.activation_margin = psx_ws_activation_margin();
    d.squash[0] = ws_xnum;
    d.squash[1] = ws_xden;
    d.mode = ws_mode;
    d.nw_extra = ws_nw_extra();
    d.view_anchor = ws_view_applies();
    if (d.view_anchor) {
        WsView v;
        ws_view_current(&v);
        d.view_left = v.left;
        d.view_right = v.right;
        d.view_shift = v.shift;
        d.view_padding[0] = v.pad_left;
        d.view_padding[1] = v.pad_right;
    }
    d.cur_frame = (u64)s_frame_count;
    d.bg2d_generations = g_bg2d_host_generation;
    d.last_tag_frame = ws_last_tag_stamp;
    d.last_3d_frame = ws_last_3d_stamp;
    d.gte_verts = (u32)ws_gte_prev_verts;
    d.last_world3d_frame = ws_sust_world3d_stamp;
    // The counter holds the frame it counts and the one before, when that was the previous frame.
    const u32 now = (u32)s_frame_count;
    d.ovh_prims = ws_ovh_frame == now ? ws_ovh_prev : ws_ovh_frame == now - 1 ? ws_ovh_count : 0;
    d.last_ovh_frame = ws_sust_ovh_stamp;
    d.auto_ui.configured = ws_auto_ui_squash;
    d.auto_ui.in_place = ws_auto_ui_in_place;
    d.auto_ui.dense = ws_auto_ui_dense;
    d.auto_ui.ot_rank = ws_ui_prepass_rank == 0xFFFF ? -1 : ws_ui_prepass_rank;
    d.auto_ui.candidates = ws_auto_ui_candidate_count;
    d.auto_ui.transforms = ws_auto_ui_transform_count;
    for (int k = 0; k < WS_CONE_COUNTERS; k++)
        d.aspect_cone.counters[k] = ws_aspect_cone_counters[k];
    for (int k = 0; k < 3; k++)
        d.aspect_cone.queue_highwater[k] = ws_aspect_cone_queue_highwater[k];
    d.terrain_angle.calls = ws_angle_calls;
    d.terrain_angle.identity_43 = ws_angle_43_identity;
    d.terrain_angle.max_vanilla = (u32)ws_angle_max_vanilla;
    d.terrain_angle.max_widened = (u32)ws_angle_max_widened;
    const WsBdx& g = ws_bdx;
    d.backdrop.veto = ws_bdx_backdrop_present((s32)now);
    d.backdrop.eval_frame = (u32)g.v_frame;
    d.backdrop.rects = (u32)g.v_count;
    d.backdrop.full = g.covered;
    d.backdrop.short_ = g.margin_gap;
    d.backdrop.x[0] = g.v_min_x;
    d.backdrop.x[1] = g.v_max_x;
    d.backdrop.reveal = g.v_margin;
    d.backdrop.canon_pct = (u32)g.coverage;
    d.backdrop.left_pct = (u32)g.left;
    d.backdrop.right_pct = (u32)g.right;
    d.backdrop.last_short = (u32)g.last_frame;
    d.backdrop.evaluations = g.evaluations;
    d.backdrop.short_frames = g.findings;
    *out = d;
}
