// The calls start-up makes into other subsystems while it applies game.toml and
// settings.toml and commits the mod plan at launch, as one table in call order, so tests can put recording stand-ins behind it
// and see every call with its values in order. The default table is the real one.
#pragma once

#include "host/host_overlay_worker.h"
#include "host/startup/netplay_glue.h"
#include "host/startup/startup_mod_session.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/text_xlate.h"
#include "platform/sdl/plat_sdl.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_wide.h"
#include "runtime/config/game_options.h"
#include "runtime/core/bios/psx_vsync_query_hle.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/dispatch/precise_slice.h"
#include "runtime/dispatch/psx_draw_clamp.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_bg2d.h"
#include "runtime/gpu/ws/ws_view.h"
#include "runtime/gte/gte_host_settings.h"
#include "runtime/ports/sio_pad.h"

// X(member, function), in the order start-up calls them.
#define STARTUP_SETTERS(X)                                                                                 \
    X(gpu_ws_set_local_viewport_width_sites, ::gpu_ws_set_local_viewport_width_sites)                       \
    X(gpu_ws_set_local_viewport_native_wide, ::gpu_ws_set_local_viewport_native_wide)                       \
    X(gpu_ws_set_local_viewport_state_gate, ::gpu_ws_set_local_viewport_state_gate)                         \
    X(psx_mod_netplay_profile, ::psx_mod_netplay_profile)                                                   \
    X(mod_runtime_set_netplay_content_negotiation, CorvaneV4::mod_runtime_set_netplay_content_negotiation) \
    X(text_xlate_init, ::text_xlate_init)                                                                   \
    X(psx_idle_skip_set_host_writer, ::psx_idle_skip_set_host_writer)                                       \
    X(psx_idle_skip_set_store_tracker, ::psx_idle_skip_set_store_tracker)                                   \
    X(psx_idle_skip_set_store_counter_sites, ::psx_idle_skip_set_store_counter_sites)                       \
    X(psx_build_idle_wait_configure, ::psx_build_idle_wait_configure)                                       \
    X(psx_precise_slice_init_from_env, ::psx_precise_slice_init_from_env)                                   \
    X(psx_vsync_query_hle_add_event_horizon_site, ::psx_vsync_query_hle_add_event_horizon_site)             \
    X(psx_vsync_query_hle_add_extra_event_horizon_site, ::psx_vsync_query_hle_add_extra_event_horizon_site) \
    X(psx_projection_scale_load_config, ::psx_projection_scale_load_config)                                 \
    X(gl_renderer_set_texture_window_batching, ::gl_renderer_set_texture_window_batching)                   \
    X(psx_guest_cycle_scale_set_gated, ::psx_guest_cycle_scale_set_gated)                                   \
    X(psx_guest_cycle_scale_ram_gate_clear, ::psx_guest_cycle_scale_ram_gate_clear)                         \
    X(psx_guest_cycle_scale_set_ram_reader, ::psx_guest_cycle_scale_set_ram_reader)                         \
    X(psx_guest_cycle_scale_ram_gate_add, ::psx_guest_cycle_scale_ram_gate_add)                             \
    X(psx_guest_cycle_scale_set, ::psx_guest_cycle_scale_set)                                               \
    X(psx_guest_cycle_scale_config, ::psx_guest_cycle_scale_config)                                         \
    X(gpu_ws_set_auto_ui_squash, ::gpu_ws_set_auto_ui_squash)                                               \
    X(gpu_ws_set_auto_ui_in_place, ::gpu_ws_set_auto_ui_in_place)                                           \
    X(gpu_ws_set_auto_ui_proportional, ::gpu_ws_set_auto_ui_proportional)                                   \
    X(gpu_ws_set_full_2d, ::gpu_ws_set_full_2d)                                                             \
    X(gpu_ws_bg2d_configure, ::gpu_ws_bg2d_configure)                                                       \
    X(gpu_ws_set_gte_game_mode, ::gpu_ws_set_gte_game_mode)                                                 \
    X(gpu_ws_set_precise_nclip, ::gpu_ws_set_precise_nclip)                                                 \
    X(gpu_ws_set_gameplay_state_gate, ::gpu_ws_set_gameplay_state_gate)                                     \
    X(gpu_ws_set_nw_hud_corners, ::gpu_ws_set_nw_hud_corners)                                               \
    X(gpu_ws_set_nw_left_hud_packet_range, ::gpu_ws_set_nw_left_hud_packet_range)                           \
    X(gpu_ws_set_nw_backdrop, ::gpu_ws_set_nw_backdrop)                                                     \
    X(gpu_ws_set_nw_flat_backdrop, ::gpu_ws_set_nw_flat_backdrop)                                           \
    X(gpu_ws_set_nw_phase_backdrop, ::gpu_ws_set_nw_phase_backdrop)                                         \
    X(gpu_ws_set_nw_textured_edges, ::gpu_ws_set_nw_textured_edges)                                         \
    X(gl_renderer_set_wide_fast, ::gl_renderer_set_wide_fast)                                               \
    X(gpu_ws_set_signed_x_bound_sites, ::gpu_ws_set_signed_x_bound_sites)                                   \
    X(gpu_ws_set_clear_reveal, ::gpu_ws_set_clear_reveal)                                                   \
    X(gpu_ws_set_cull_guard_pixels, ::gpu_ws_set_cull_guard_pixels)                                         \
    X(gpu_ws_set_activation_guard_pixels, ::gpu_ws_set_activation_guard_pixels)                             \
    X(gpu_ws_set_explicit_cull_sites, ::gpu_ws_set_explicit_cull_sites)                                     \
    X(gpu_ws_set_slti_lower_cull_sites, ::gpu_ws_set_slti_lower_cull_sites)                                 \
    X(gpu_ws_set_bias_lower_cull_sites, ::gpu_ws_set_bias_lower_cull_sites)                                 \
    X(gpu_ws_set_negsub_cull_sites, ::gpu_ws_set_negsub_cull_sites)                                         \
    X(gpu_ws_set_vxrange_cull_sites, ::gpu_ws_set_vxrange_cull_sites)                                       \
    X(gpu_ws_set_depth_cull_sites, ::gpu_ws_set_depth_cull_sites)                                           \
    X(gpu_ws_set_plane_nx_sites, ::gpu_ws_set_plane_nx_sites)                                               \
    X(gpu_ws_set_xclip_load_sites, ::gpu_ws_set_xclip_load_sites)                                           \
    X(gpu_ws_set_branch_cull_sites, ::gpu_ws_set_branch_cull_sites)                                         \
    X(gpu_ws_set_clip_edge_x_load_sites, ::gpu_ws_set_clip_edge_x_load_sites)                               \
    X(gpu_ws_set_cull_keep_sites, ::gpu_ws_set_cull_keep_sites)                                             \
    X(gpu_ws_set_masked_reject_sites, ::gpu_ws_set_masked_reject_sites)                                     \
    X(gpu_ws_set_cull_scale_sites, ::gpu_ws_set_cull_scale_sites)                                           \
    X(gpu_ws_set_angle_sites, ::gpu_ws_set_angle_sites)                                                     \
    X(psx_draw_distance_set_clamp_sites, ::psx_draw_distance_set_clamp_sites)                               \
    X(gpu_ws_set_aspect_cone, ::gpu_ws_set_aspect_cone)                                                     \
    X(gte_ws_configure_dome_sites, ::gte_ws_configure_dome_sites)                                           \
    X(gpu_ws_set_auto_hooks, ::gpu_ws_set_auto_hooks)                                                       \
    X(gpu_ws_set_cull_imms, ::gpu_ws_set_cull_imms)                                                         \
    X(psx_ws_set_backdrop_sites, ::psx_ws_set_backdrop_sites)                                               \
    X(gamepad_button_from_string, ::plat_sdl_gamepad_button_from_string)                                    \
    X(sio_set_multitap_port, ::sio_set_multitap_port)                                                       \
    X(sio_set_multitap_analog, ::sio_set_multitap_analog)                                                   \
    X(sio_set_legacy_cfg, ::sio_set_legacy_cfg)                                                             \
    X(mod_runtime_set_hide_hidden_features, CorvaneV4::mod_runtime_set_hide_hidden_features)               \
    X(psx_hle_scheduler_set_default, ::psx_hle_scheduler_set_default)                                       \
    X(game_options_configure, ::game_options_configure)                                                     \
    X(mod_runtime_initialize, CorvaneV4::mod_runtime_initialize)                                            \
    X(host_overlay_worker_run, ::host_overlay_worker_run)                                                   \
    X(netplay_commit_mods, ::netplay_commit_mods)                                                           \
    X(mod_runtime_commit, CorvaneV4::mod_runtime_commit)                                                    \
    X(reset_mod_owned_state, ::reset_mod_owned_state)                                                       \
    X(plat_sdl_quit_all, ::plat_sdl_quit_all)                                                               \
    X(text_xlate_set_language, ::text_xlate_set_language)

struct StartupSetters {
#define STARTUP_SETTER_MEMBER(member, function) decltype(&function) member;
    // Each row expands to one declaration. The member name is a separate argument because it
    // cannot be qualified and may differ from the function: gamepad_button_from_string stands for
    // ::plat_sdl_gamepad_button_from_string. The qualified second argument also matters where both
    // names are equal, as with text_xlate_init: the leading :: makes the lookup find the global
    // function, not the member being declared. Keep the qualification when adding a row. The
    // helper macro is undefined right after this use, while STARTUP_SETTERS stays defined for the
    // .cpp to expand again.
    STARTUP_SETTERS(STARTUP_SETTER_MEMBER)
#undef STARTUP_SETTER_MEMBER
};

// A const object at namespace scope has internal linkage by default; this extern declaration, seen
// by startup_setters.cpp through its include, is what gives all users the same table. It is built
// from function addresses alone, so it is filled before any dynamic initializer runs. Being const,
// it stays intact when a test puts another table in use, and its address is what a test assigns to
// g_startup_setters to get the real calls back.
extern const StartupSetters k_startup_setters; // the real calls
extern const StartupSetters* g_startup_setters; // the table in use (tests swap it)
