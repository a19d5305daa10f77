// What the widescreen engine's tests share: the machine reset, then every widescreen
// setting back to start-up's defaults (off, 4:3, no sites, no predicates, no view anchor,
// host arena or local viewport), a frame counter to step, squash and native-wide set-ups.
#pragma once

#include <cstring>

#include "host/host_shell.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_bg2d.h"
#include "runtime/gpu/ws/ws_diag.h"
#include "tests/support/machine_fixture.h"

class WsTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        ws_defaults();
    }
    void TearDown() override
    {
        ws_defaults();
        MachineTest::TearDown();
    }

public:
    static void ws_defaults()
    {
        gpu_write_gp1(0x08000001u); // a 320-pixel display in 15-bit colour
        gpu_ws_configure(4, 3, 0, 0, 0);
        gpu_ws_set_margin_override(-1);
        gpu_ws_set_cull_guard_pixels(0);
        gpu_ws_set_activation_guard_pixels(0);
        gpu_ws_set_local_view_only(0);
        gpu_ws_set_local_view_scope(0);
        gpu_ws_set_full_2d(0);
        gpu_ws_set_gte_game_mode(0);
        gpu_ws_set_gameplay_state_gate(0, nullptr, 0);
        gpu_ws_set_precise_nclip(0);
        gpu_ws_set_auto_hooks(0, 0);
        gpu_ws_set_adaptive_backdrop_preload(0);
        psx_mod_set_world_scene_predicate(nullptr);
        gpu_ws_set_native_scene_predicate(nullptr);
        psx_mod_set_retained_scene_predicate(nullptr);
        const u32 none = 0;
        gpu_ws_set_explicit_cull_sites(&none, 0, &none, 0, &none, 0);
        gpu_ws_set_slti_lower_cull_sites(&none, 0);
        gpu_ws_set_negsub_cull_sites(&none, 0);
        gpu_ws_set_vxrange_cull_sites(&none, 0);
        gpu_ws_set_depth_cull_sites(&none, 0);
        gpu_ws_set_plane_nx_sites(&none, 0);
        gpu_ws_set_xclip_load_sites(&none, 0);
        gpu_ws_set_bias_lower_cull_sites(&none, 0);
        gpu_ws_set_branch_cull_sites(&none, 0, &none, 0, &none, 0);
        int width = 0;
        gpu_ws_set_clip_edge_x_load_sites(&none, 0, &width);
        gpu_ws_set_cull_keep_sites(nullptr, nullptr, nullptr, 0);
        gpu_ws_set_cull_scale_sites(nullptr, nullptr, nullptr, nullptr, 0);
        gpu_ws_set_masked_reject_sites(nullptr, nullptr, nullptr, 0);
        gpu_ws_set_signed_x_bound_sites(nullptr, nullptr, 0);
        psx_mod_set_native_wide_nclip_sites(nullptr, nullptr, 0);
        const u32 w[] = {320, 321}, h[] = {224, 241};
        gpu_ws_set_cull_imms(w, 2, h, 2);
        psx_ws_set_backdrop_sites(nullptr, 0);
        gpu_ws_set_angle_sites(nullptr, nullptr, 0);
        gpu_ws_set_aspect_cone(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0,
                               nullptr, nullptr, nullptr);
        gpu_ws_set_auto_ui_squash(0);
        gpu_ws_set_auto_ui_in_place(0);
        gpu_ws_set_auto_ui_proportional(0);
        ws_shared_ui_copy = -1;
        gpu_ws_set_view_anchor(0, 0, 0, 0);
        gpu_ws_bg2d_set_host_arena(0, 0);
        gpu_ws_bg2d_configure(0x800971F8, 0x800A21B8, 0x800CD338, 0x8008EC10, 64, 3, 84, 1000);
        gpu_ws_bg2d_set_parent_links(1);
        gpu_ws_dorn_set_freshfix(0);
        for (WsViewLayer& l : ws_view_layers)
            l = WsViewLayer{0, 0, -1, {}};
        ws_view_layer = -1;
        ws_view_independent_mask = 0;
        gpu_ws_set_netplay_local_viewport(0, 0);
        gpu_ws_set_local_viewport_native_wide(0);
        gpu_ws_set_local_viewport_state_gate(0, nullptr, 0);
        gpu_ws_set_local_viewport_width_sites(nullptr, 0);
        gpu_ws_set_nw_hud_corners(0);
        gpu_ws_set_nw_hud_tag_rects(0);
        gpu_ws_set_nw_backdrop(0);
        gpu_ws_set_nw_left_hud_packet_range(0, 0);
        gpu_ws_census_set(0);
        ws_reset_scene_state(0);
        ws_last_tag_stamp = u32(s_frame_count) - 1000;
    }

    // A side margin m: override when m >= 0, else the computed one.
    static void margin(s32 m) { gpu_ws_set_margin_override(m); }

    // Squash at num:den, engaged (every frame counts as gameplay, never plain 4:3).
    static void squash(s32 num, s32 den)
    {
        gpu_ws_configure(num, den, 0, 0, 1);
        gpu_ws_set_full_2d(1);
    }

    // Native wide at num:den, engaged (never plain 4:3): 53 pixels each side at 16:9 on 320.
    static void native_wide(s32 num, s32 den)
    {
        gpu_ws_configure(num, den, 0, 0, 2);
        gpu_ws_set_full_2d(1);
    }

    static void next_frame(u32 n = 1) { s_frame_count += n; }

    // 16:9 squash with the automatic HUD transform, from empty tag tables.
    static void squash_hud()
    {
        clear_tags();
        squash(16, 9);
        gpu_ws_set_auto_ui_squash(1);
    }

    // Tags live by frame and are never cleared; a test starts from empty tables.
    static void clear_tags()
    {
        std::memset(ws_tags, 0, sizeof ws_tags);
        for (WsSideTag* t : {ws_hud_anchor_tags, ws_background_tags, ws_reveal_clear_tags, ws_screen_mask_tags})
            std::memset(t, 0, sizeof(WsSideTag) * WS_TAGS);
        std::memset(ws_repeat_rect_tags, 0, sizeof ws_repeat_rect_tags);
        std::memset(ws_radial_screen_mask_tags, 0, sizeof ws_radial_screen_mask_tags);
        std::memset(ws_primitive_roles, 0, sizeof ws_primitive_roles);
        ws_hud_tag_stats = ws_background_tag_stats = {};
        ws_background_tags_used = 0;
    }
};
