// The widescreen engine's primitive tagging, its linked-list prepass and the HUD transforms
// of primitives. Taggers (plugins, the game layer, native overlays) mark GP0 packets in guest
// RAM; the linked-list DMA runs the prepass before a list and validates each node as it
// executes; GP0 execution and the renderers ask which anchor, group or backdrop a packet
// belongs to and squash its vertices. Emulation thread only.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// ---- Packet signatures and tags (ws_tags.cpp) ------------------------------------------
struct WsPacketSig {
    u32 count;
    u64 hash;
};
constexpr u64 WS_SIG_EMPTY_HASH = 0x44BD2BD473CCF799ull;
void ws_prepass_packet_guard(WsPacketSig* sig, const u32* words, u32 count);
// The command words of the packet whose first command word is at addr (at most 16); 0 when
// unaligned, outside RAM and the mod GPU memory, not a drawing command or not all readable.
int ws_hud_command_words(u32 addr, u32* words, u32* count);

enum { WS_TAGS = 4096, WS_SMALL_TAGS = 256 };
struct WsTag {
    u32 key, frame;
    s32 anchor, span, tile_width, kind; // kind 0 sprite, 1 screen packet
    WsPacketSig sig;
    s32 stretch[4]; // x0, x1, anchor, extra
};
struct WsSideTag {
    u32 key, frame;
    s8 side;
    u8 used;
    WsPacketSig sig;
};
struct WsRepeatTag {
    u32 key, frame;
    s32 repeat;
    u8 used;
    WsPacketSig sig;
};
struct WsRadialTag {
    u32 key, frame;
    s8 side;
    u8 used;
    WsPacketSig sig;
    float radius;
};
struct WsRoleTag {
    u32 key, frame;
    s8 hud_side;
    u8 world;
};
extern WsTag ws_tags[WS_TAGS];
extern WsSideTag ws_hud_anchor_tags[WS_TAGS], ws_background_tags[WS_TAGS], ws_reveal_clear_tags[WS_TAGS],
    ws_screen_mask_tags[WS_TAGS];
extern WsRepeatTag ws_repeat_rect_tags[WS_SMALL_TAGS];
extern WsRadialTag ws_radial_screen_mask_tags[WS_SMALL_TAGS];
extern WsRoleTag ws_primitive_roles[WS_TAGS];

struct WsTagStats {
    u64 requests, rejected, hits, stale, changed;
    u32 last_insert_frame, last_hit_frame;
};
extern WsTagStats ws_hud_tag_stats, ws_background_tag_stats;
extern s32 ws_background_tags_used;
extern u32 ws_background_tag_frame;
// Last frame in which a sprite packet was tagged (initially 1000 frames ago).
extern u32 ws_last_tag_stamp;

// Tagging calls; addresses are guest addresses of the packet's node unless said. Each
// returns 1 when the tag was stored (gpu_ws_tag_screen_prim: the slot + 1), 0 when refused.
int psx_ws_sprite_tag(const CPUState* cpu);
int gpu_ws_tag_hud_prim(u32 addr, int side);
int gpu_ws_tag_background_prim(u32 addr);
int gpu_ws_tag_black_reveal_rect(u32 addr);
int gpu_ws_tag_repeat_rect(u32 addr, s32 repeat);
int gpu_ws_tag_screen_mask_quad(u32 addr);
int gpu_ws_tag_radial_screen_mask_quad(u32 addr, float radius);
int gpu_ws_tag_screen_prim(u32 addr, s32 anchor);
int gpu_ws_tag_tiled_strip(u32 addr, s32 anchor, s32 span, s32 tile_width);
int gpu_ws_tag_stretched_prim(u32 addr, s32 x0, s32 x1, s32 anchor, s32 extra);
int gpu_ws_tag_hud_primitive(u32 addr, int side);
int gpu_ws_tag_world_primitive(u32 addr, int flag);

// Lookup in one of the side tables (ws_hud_anchor_tags and its kin): 0 none, -1 stale or
// from a later frame, -2 the packet changed (the current GP0 command buffer's first count
// words are checked), 1 found (side written).
int ws_hud_anchor_lookup_result(const WsSideTag* table, u32 key, u32 count, u32 frame, int* side);
int psx_ws_prim_is_tagged(void);
int ws_tagged_world_primitive(void);
// 0 no backdrop, 1 backdrop, 2 textured edge, for the primitive being drawn.
int psx_ws_prim_in_backdrop(void);
// The first shaded polygon of a frame ends its backdrop phase; op is the command byte.
void ws_bg_phase_note(u32 op);
int gpu_ws_background_requires_full_composite(void);
int gpu_ws_background_stretch_active(void);
void gpu_ws_get_tag_stats(WsTagStats* hud, WsTagStats* background);
int ws_axis_aligned_quad(const s32* x, const s32* y);

// Backdrop debug filter (0 off; the debug server sets it) and its per-frame counts.
struct WsPrimFilter {
    s32 mode;
    u32 lo, hi, value;
    u32 frame, matches, tagged_matches, src_lo, src_hi;
    u32 latched_matches, latched_tagged_matches; // the last presented frame's counts
};
extern WsPrimFilter ws_prim_filter;

// Backdrop stretch of the wide surfaces: switch (initially 1), factor in percent (0 or less:
// stretch the 4:3 picture over the whole wide width).
extern s32 g_ws_bd_stretch_on, g_ws_bd_stretch_pct;
// How a renderer tells backdrops: by the backdrop phase of psx_ws_prim_in_backdrop (initially
// 1), else by an untagged primitive's x range lying within the 4:3 picture give or take the
// threshold in pixels (initially 24). Only debug commands change them.
extern s32 g_ws_bd_phase_mode, g_ws_bd_phase_thresh;

// With the engine's scene state (a GPU reset or snapshot load): the side and repeat tag
// tables unused, background tags unused, the backdrop phase not begun, the sprite-tag stamp
// long ago.
void ws_hud_reset_scene_state(void);

// ---- Linked-list prepass (ws_prepass.cpp) ------------------------------------------------
enum { WS_PREPASS_NODES = 8192, WS_PREPASS_ITEMS = 2048, WS_PREPASS_VISIT_LIMIT = 262145 };
struct WsPrepassNode {
    u32 key, header, count;
    u64 hash;
};
// The group assignment's record is the first seven fields.
struct WsUiGroupItem {
    u32 key;
    s32 x, w, y, h, anchor_x, root;
};
struct WsUiItem {
    WsUiGroupItem g;
    u32 source_key;
    u16 rank;
    s32 top, height;
    u8 op, full_draw_area, straddle, non_axis;
    s32 anchor_y;
    WsPacketSig sig;
};
enum { WS_UI_REJECT_OPCODE, WS_UI_REJECT_NOT_AXIS, WS_UI_REJECT_DEGENERATE, WS_UI_REJECT_TOO_BIG,
       WS_UI_REJECT_CAP, WS_UI_REJECT_RANK, WS_UI_REJECT_STALE, WS_UI_REJECT_BACKING, WS_UI_REJECT_ENCLOSED,
       WS_UI_REJECTS };
struct WsRankDrop {
    u8 op;
    u16 rank;
    s32 x, w, y, h;
};
extern WsPrepassNode ws_ui_prepass_nodes[WS_PREPASS_NODES];
extern u32 ws_ui_prepass_node_count;
extern WsUiItem ws_ui_prepass[WS_PREPASS_ITEMS];
extern u32 ws_ui_prepass_count;
extern u32 ws_ui_prepass_gen;
extern u16 ws_ui_prepass_rank;
extern s32 ws_auto_ui_dense;
extern u64 ws_auto_ui_candidate_count, ws_auto_ui_transform_count;
extern u32 ws_ui_reject[WS_UI_REJECTS];
extern u32 ws_ui_stale_why[6]; // reasons 1..5
extern u32 ws_ui_stale_addr;
extern WsRankDrop ws_ui_rankdrop[8];
extern u32 ws_ui_rankdrop_count;
// Ordering-table rank of the node being executed (0xFFFF: before the first empty node).
extern u16 gp0_ot_rank;

// Clears the prepass (items, nodes, rank, dense flag, counters) and moves its generation on;
// the squash-flag setter calls it.
void ws_ui_prepass_reset(void);
// Drops the prepass result for the rest of the list, counting reason (1..5) for node key.
void ws_ui_prepass_discard(int reason, u32 key);

void gpu_ws_begin_linked_list(void);
void gpu_ws_end_linked_list(void);
void gpu_ws_prepass_linked_list(u32 start);
void gpu_ws_restore_linked_list_rank(s32 rank);
void gpu_ws_validate_linked_list_header(u32 node, u32 header);
void gpu_ws_validate_linked_list_node(u32 node, u32 words);
void gpu_set_gp0_linked_list_node(u32 node, u32 words);

// ---- Grouping and HUD transforms (ws_ui_group.cpp, ws_hud_transform.cpp) ------------------
void ws_ui_group_assign(WsUiGroupItem* items, int count, s32 width, int dense, int in_place);
s32 ws_ui_anchor_for_bounds(s32 x, s32 w, s32 width);
// S(A, x): x squashed about anchor A, halves away from zero.
s32 ws_squash_about(s32 anchor, s32 x);

// -1 normally; 0 or 1 while a shared element is drawn the first or second time.
extern s32 ws_shared_ui_copy;

struct WsScreenTag {
    s32 anchor, period, width; // width 0: none
};
int ws_explicit_hud_anchor(int* side);
int ws_projection_hud_anchor(s32* anchor_x);
int ws_tagged_anchor(s32* anchor);
int ws_screen_tag(WsScreenTag* tag);
void ws_screen_transform_quad(s32* xs);
const WsUiItem* ws_auto_ui_item(void);
double ws_auto_ui_size(void);
s32 ws_ui_x(s32 x, s32 anchor, double size);
s32 ws_shared_ui_delta(void);
int ws_auto_ui_transform_part(s32* xs, s32* ys, int n);
void ws_auto_ui_transform_quad(s32* xs, s32* ys);
int ws_auto_ui_transform_rect(s32* x, s32* y, s32* w, s32* h);
s32 ws_sprt_fixed_transform(s32* x, s32* y, s32 n, s32* h);
