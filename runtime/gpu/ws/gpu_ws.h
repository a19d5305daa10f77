// The widescreen engine: its configuration, whether widescreen is engaged for the frame,
// the side margin (guest pixels visible beyond each 4:3 edge) and what is built on it: the
// guest cull-site predicates the interpreter and generated code call at configured sites,
// the view-angle and aspect-cone sites, and the sprite-backdrop grid. Callers: start-up and
// plugins (setters), the GPU core, the GTE, the interpreter and translated code.
//
// Words: a site is a guest instruction address masked to 29 bits (its cached, uncached and
// physical forms are one site); a keyed site also names the instruction word it expects;
// every predicate gives the game's own result while the side margin is 0.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/ws/ws_hud.h"
#include "runtime/gpu/ws/ws_native_wide.h"
#include "runtime/gpu/ws/ws_view.h"

// ---- Configuration -------------------------------------------------------------------
extern s32 ws_mode; // 0 off, 1 squash, 2 native wide
extern s32 ws_cfg_num, ws_cfg_den; // target display aspect
extern s32 ws_xnum, ws_xden; // squash ratio (mode 1), else 1:1
extern u32 ws_anchor_addr; // HUD anchor word read when sprites are tagged (0: tagging off)
extern s32 ws_hud_sprt;
extern s32 ws_margin_override; // fixed side margin; negative: computed
extern s32 ws_cull_guard_pixels, ws_activation_guard_pixels;
extern s32 ws_local_view_only, ws_local_view_scope;
extern s32 ws_full_2d, ws_gte_game_mode_cfg;
extern u32 ws_gameplay_state_addr;
extern s32 ws_gameplay_state_value_count;
extern u32 ws_gameplay_state_values[16];
extern s32 ws_precise_nclip_cfg;
extern s32 ws_clear_reveal; // clear the native-wide margins once per frame
extern s32 ws_nw_hud_corners, ws_nw_hud_tag_rects, ws_nw_backdrop, ws_nw_flat_backdrop, ws_nw_phase_backdrop;
extern u32 ws_nw_left_hud_packet_lo, ws_nw_left_hud_packet_hi;
extern s32 ws_nw_textured_edges, g_ws_tex_edge_pct;
extern s32 ws_auto_cull_on_cfg, ws_auto_backdrop_on_cfg;
extern s32 g_ws_bd_margin; // backdrop adjustment: 0 off, -2 adaptive, other < 0 whole row, > 0 widen columns
extern s32 ws_auto_ui_squash, ws_auto_ui_in_place, ws_auto_ui_proportional;
// Moves on whenever a site table or an automatic-site switch changes, so a decoder that
// remembered which instructions are sites decodes them again.
extern u32 g_ws_site_gen;
constexpr u32 k_ws_site_gen_first = 1; // g_ws_site_gen before any change

typedef int (*WsScenePredicate)(void);

void gpu_ws_configure(s32 num, s32 den, u32 anchor_addr, s32 hud_sprite, s32 mode);
void gpu_ws_set_full_2d(int flag);
void gpu_ws_set_gte_game_mode(int flag);
void gpu_ws_set_clear_reveal(int flag);
void gpu_ws_set_auto_ui_squash(int flag);
void gpu_ws_set_auto_ui_in_place(int flag);
void gpu_ws_set_auto_ui_proportional(int flag);
void gpu_ws_set_nw_hud_corners(int flag);
void gpu_ws_set_nw_hud_tag_rects(int flag);
void gpu_ws_set_nw_left_hud_packet_range(u32 lo, u32 hi);
void gpu_ws_set_nw_backdrop(int flag);
void gpu_ws_set_nw_flat_backdrop(int flag);
int gpu_ws_nw_flat_backdrop_enabled(void);
void gpu_ws_set_nw_phase_backdrop(int flag);
void gpu_ws_set_nw_textured_edges(int flag, s32 percent);
void gpu_ws_set_auto_hooks(int cull, int backdrop);
void gpu_ws_set_adaptive_backdrop_preload(int on);
void gpu_ws_set_gameplay_state_gate(u32 addr, const u32* values, s32 count);
void psx_mod_set_world_scene_predicate(WsScenePredicate fn);
void gpu_ws_set_native_scene_predicate(WsScenePredicate fn);
void psx_mod_set_retained_scene_predicate(WsScenePredicate fn);
void gpu_ws_set_margin_override(s32 value);
void gpu_ws_set_cull_guard_pixels(s32 n);
void gpu_ws_set_activation_guard_pixels(s32 n);
void gpu_ws_set_local_view_only(int flag);
int gpu_ws_local_view_only(void);
void gpu_ws_set_local_view_scope(int flag);
void gpu_ws_set_precise_nclip(int flag);

// ---- Margin, engagement and native-wide geometry -----------------------------------------
s32 psx_ws_x_margin(void); // recomputed on every call: it follows the 4:3 decision
s32 psx_ws_activation_margin(void);
int gpu_ws_precise_nclip_enabled(void);
int ws_game_mode(void);
int gpu_ws_present_native_43(void); // 1 when the current frame is presented as plain 4:3
int ws_native_wide_active(void);
int ws_nw_configured_offset(void);
int gpu_ws_configured_x_reveal(void);
int ws_nw_extra(void);
int ws_nw_present_width(void);
int ws_disp_w(void); // the local viewport's half width, else the display width (320 when 0)
int gpu_ws_display_width(void);
int ws_disp_x(void);
// The frame buffer x of the wide surface the drawing area draws into: the local viewport's,
// else (no local viewport configured) the displayed picture's, else a recorded frame buffer
// at the area's left edge; 0 when none.
int ws_nw_target_x(s32* x);
void ws_nw_sync_target(void);
// Per-scene state: engagement stamps, scene latch, retained-scene hold, tag marks; the FMV
// cache too unless keep_fmv_cache. A GPU reset calls it.
void ws_reset_scene_state(int keep_fmv_cache);
// GTE projections counted for the scene: 1 per single-vertex transform, 3 per triple.
void psx_ws_note_gte_project(int vertex_count);
// Engagement evidence (frame stamps, initially 1000 frames ago): the last frame with at
// least 3 projected vertices under GTE game mode, with at least 48, the second of two such
// frames, and (GP0 execution) the second of two frames with polygons overhanging a 4:3 edge.
extern u32 ws_last_gte_stamp, ws_last_world3d_stamp, ws_sust_world3d_stamp, ws_sust_ovh_stamp;
extern s32 ws_gte_prev_verts; // projected in the previous frame when it was the one before, else 0

// ---- Cull-site tables and predicates --------------------------------------------------
enum { WS_SITE_CAP = 256, WS_SIGNED_BOUND_CAP = 64, WS_BACKDROP_SITE_CAP = 16, WS_CULL_IMM_CAP = 8 };

int gpu_ws_set_explicit_cull_sites(const u32* bias, int bias_n, const u32* slti, int slti_n, const u32* range,
                                   int range_n);
int gpu_ws_set_slti_lower_cull_sites(const u32* list, int n);
int gpu_ws_set_negsub_cull_sites(const u32* list, int n);
int gpu_ws_set_vxrange_cull_sites(const u32* list, int n);
int gpu_ws_set_depth_cull_sites(const u32* list, int n);
int gpu_ws_set_plane_nx_sites(const u32* list, int n);
int gpu_ws_set_xclip_load_sites(const u32* list, int n);
int gpu_ws_set_branch_cull_sites(const u32* bltz, int bltz_n, const u32* bgez, int bgez_n, const u32* keep,
                                 int keep_n);
int gpu_ws_set_clip_edge_x_load_sites(const u32* list, int n, int* width);
int gpu_ws_set_bias_lower_cull_sites(const u32* list, int n);
void gpu_ws_set_cull_keep_sites(const u32* addrs, const u32* words, const u32* results, int n);
void gpu_ws_set_cull_scale_sites(const u32* addrs, const u32* words, const u32* operands, const u32* half_extents,
                                 int n);
void gpu_ws_set_masked_reject_sites(const u32* addrs, const u32* words, const u32* masks, int n);
void gpu_ws_set_signed_x_bound_sites(const u32* addrs, const u32* words, int n);
void psx_mod_set_native_wide_nclip_sites(const u32* addrs, const u32* words, int n);
void psx_mod_set_native_wide_nclip_previous_site(u32 addr, u32 word);
void gpu_ws_set_cull_imms(const u32* widths, int width_n, const u32* heights, int height_n);
int psx_ws_auto_cull_on(void);
void psx_ws_set_backdrop_sites(const u32* list, int n);

int psx_ws_is_cull_bias_site(u32 address);
int psx_ws_is_cull_bias_lower_site(u32 address);
int psx_ws_is_cull_range_site(u32 address);
int psx_ws_is_cull_slti_site(u32 address);
int psx_ws_is_cull_slti_lower_site(u32 address);
int psx_ws_is_cull_negsub_site(u32 address);
int psx_ws_is_cull_vxrange_site(u32 address);
int psx_ws_is_cull_depth_site(u32 address);
int psx_ws_is_cull_plane_nx_site(u32 address);
int psx_ws_is_cull_xclip_load_site(u32 address);
int psx_ws_is_cull_bltz_site(u32 address);
int psx_ws_is_cull_bgez_site(u32 address);
int psx_ws_is_cull_branch_keep_site(u32 address);
int psx_ws_is_cull_clip_edge_x_load_site(u32 address);
int psx_ws_is_signed_x_bound_site(u32 address, u32 word);
int psx_ws_is_backdrop_site(u32 address);
int psx_ws_clip_edge_width(void);
// 1 when any table, the view-angle or aspect-cone sites, or an automatic-site switch
// could make the instruction at address (word) a site; the interpreter's decoder asks.
int psx_ws_maybe_site(u32 address, u32 word);

u32 psx_ws_cull_slti(u32 value, s32 bound);
u32 psx_ws_cull_slti_lower(u32 value, u32 word);
u32 psx_ws_cull_vxrange(u32 value, u32 word);
u32 psx_ws_cull_sltiu(u32 value, s32 bound);
s32 psx_ws_depth_bound(s32 imm);
u32 psx_ws_plane_nx(u32 loaded);
u32 psx_ws_xclip_bound(u32 loaded);
int psx_ws_cull_bltz(u32 value);
int psx_ws_cull_bgez(u32 value);
int psx_ws_cull_bltz_hi(u32 value);
u32 psx_ws_cull_lui_hi(u32 imm);
u32 psx_ws_clip_edge_x(u32 value, s32 width);
s32 psx_ws_screen_x_bound(s32 imm);
u32 psx_ws_player_x_bound(u32 value);
s32 psx_ws_cull_scale(s32 value, s32 half_extent);
int psx_ws_cull_keep_site(u32 address, u32 word, u32 game_result, u32* out);
int psx_ws_cull_scale_site(u32 address, u32 word, u32 rs_value, u32 rt_value, u32* out);
int psx_ws_masked_reject_site(u32 address, u32 word, u32 value, int game_taken);
int psx_ws_nclip_branch(u32 address, u32 word, u32 value, int game_taken);
int psx_ws_masked_reject(u32 value, u32 mask);
u32 psx_ws_cull_keep_result(u32 game_result, u32 keep);
extern u64 ws_nclip_rescues;

// Automatic detection of screen-width compares over a window of guest code.
int psx_ws_is_cull_w_imm(s32 imm);
int psx_ws_func_has_screen_cull(const u32* words, int count);
int psx_ws_cull_bltz_at(const u32* words, int count, int index);

// Backdrop sites and the backdrop decision ring.
int psx_ws_backdrop_preload(void);
s32 psx_ws_backdrop_value(s32 value, int right, s32 delta);
s32 psx_ws_backdrop_x(s32 x);
void psx_ws_backdrop_ring_note(u32 site, s32 kind, s32 magnitude, s32 before, s32 after, s32 extent, s32 camera,
                               s32 count, u32 base, u32 display_list);
struct WsBackdropRingEntry {
    u32 frame, site;
    s32 before, after;
    u32 base, display_list;
    s32 kind, magnitude, extent, camera, count;
};
enum { WS_BD_RING = 512 };
// The entry of sequence number seq (its slot is seq mod 512); the running count of notes.
const WsBackdropRingEntry* psx_ws_backdrop_ring_entry(u32 seq);
u32 psx_ws_backdrop_ring_seq(void);
extern int g_ws_bd_from_interp;
extern u32 g_ws_backdrop_lo, g_ws_backdrop_hi;

// ---- View angle and aspect cone ----------------------------------------------------------
s32 psx_ws_widen_angle_q12(s32 angle, s32 margin);
int psx_ws_aspect_cone_contains(s32 px, s32 py, s32 pz, s32 fx, s32 fy, s32 fz, s32 cosine, u32 margin);

void gpu_ws_set_angle_sites(const u32* addrs, const u32* words, int n);
int psx_ws_angle_site(u32 address, u32 word, u32* out);
s32 psx_ws_angle_widen(s32 angle);
extern u64 ws_angle_calls, ws_angle_43_identity;
extern s32 ws_angle_max_vanilla, ws_angle_max_widened;

void gpu_ws_set_aspect_cone(const u32* addrs, const u32* words, const s32* thresholds, const u8* object_regs,
                            const u8* x_regs, const u8* z_regs, const u8* y_regs, const u8* queue_guard, int n,
                            u32 forward_addr, u32 type_offset, s32 hysteresis_pixels, s32 queue_reserve,
                            const u32* queue_count_addrs, const u32* queue_capacities, const u32* queue_type_masks);
int psx_ws_aspect_cone_site(const u32* gpr, u32 address, u32 word, u32 game_result, u32* out);
u32 psx_ws_aspect_cone_result(u32 address, u32 game_result, u32 object, s32 x, s32 z, s32 y);
// Global decision counters, in the order calls, 4:3 identity, vanilla keep, visible keep,
// guard keep, hysteresis keep, outside reject, queue reject.
enum { WS_CONE_COUNTERS = 8 };
extern u64 ws_aspect_cone_counters[WS_CONE_COUNTERS];
extern u32 ws_aspect_cone_queue_highwater[3];
// The site's own counters (same order); 0 when no site has that address.
int gpu_ws_aspect_cone_site_counters(u32 address, u64 out[WS_CONE_COUNTERS]);

// ---- Sprite-backdrop grid ---------------------------------------------------------------
struct WsBdx {
    s32 frame, active, collecting, width, height, margin, x0, columns, row_height, rows, min_x, max_x, count;
    u32 masks[1024];
    s32 v_frame, v_count, v_min_x, v_max_x, v_margin, covered, margin_gap, coverage, left, right;
    s32 seen, stable, last_frame, stable_frame;
    s32 pad;
    u64 evaluations, findings;
};
static_assert(sizeof(WsBdx) == 4224, "the grid record keeps its layout");
extern WsBdx ws_bdx;
// Sets the grid up for frame (display width and height, margin M); the GP0 execution calls
// it at the first textured rectangle of a frame.
void ws_bdx_begin(s32 frame, s32 width, s32 height, s32 margin);
void ws_bdx_rect(int x0, int y0, int x1, int y1);
void ws_bdx_evaluate(void); // ends the collection
// A backdrop was found stably and the current frame is at most 6 frames later.
int ws_bdx_backdrop_present(s32 frame);
