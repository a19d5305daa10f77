// What the widescreen engine's own files share and nobody else calls: the keyed site
// records, the lookups behind the predicates, and the resets of the engagement evidence
// each file keeps. Internal to runtime/gpu/ws/.
#pragma once

#include <vector>

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_hud.h"

struct WsCullKeepSite {
    u32 address, expected, keep;
};
struct WsCullScaleSite {
    u32 address, expected, operand, half_extent;
};
struct WsMaskedRejectSite {
    u32 address, expected, mask;
};

// Keyed lookups (masked address and expected word); null when none matches.
const WsCullKeepSite* ws_find_keep_site(u32 address, u32 word);
const WsCullScaleSite* ws_find_scale_site(u32 address, u32 word);
const WsMaskedRejectSite* ws_find_masked_reject_site(u32 address, u32 word);
int ws_is_cull_h_imm(s32 imm);
// The tables changed: gather every site address into the one sorted set the interpreter's
// decoder searches, and move g_ws_site_gen on.
void ws_cull_tables_changed(void);
// The masked addresses of the other files' site tables, appended to out.
void ws_nclip_site_addresses(std::vector<u32>& out);
void ws_cone_and_angle_site_addresses(std::vector<u32>& out);
void ws_backdrop_site_addresses(std::vector<u32>& out);

// A value no GP0 command changes, worked out once per command (gp0_command_scope) into the
// caller's cache and every time outside one.
template <class T, class F> T ws_per_command(u32& scope, T& value, F compute)
{
    if (!gp0_command_scope || scope != gp0_command_scope) {
        // Handed back as worked out, not read back from the cache just written.
        const T fresh = compute();
        value = fresh;
        scope = gp0_command_scope;
        return fresh;
    }
    return value;
}

// What GP0 execution itself moves within a command that the 4:3 decision reads: the
// world-3D and sustained-overhang stamps and the sprite-backdrop verdict (its stable flag as
// well as its frames: the flag can change while both frames stay).
// Noted and compared field by field with the globals: a copy built on the stack and
// compared whole costs a stalled load at every ask.
struct WsDecisionInputs {
    u32 world3d, overhang;
    s32 backdrop_last, backdrop_stable, backdrop_is_stable;
};
inline void ws_decision_inputs_note(WsDecisionInputs* in)
{
    in->world3d = ws_last_world3d_stamp;
    in->overhang = ws_sust_ovh_stamp;
    in->backdrop_last = ws_bdx.last_frame;
    in->backdrop_stable = ws_bdx.stable_frame;
    in->backdrop_is_stable = ws_bdx.stable;
}
inline bool ws_decision_inputs_unmoved(const WsDecisionInputs& in)
{
    return in.world3d == ws_last_world3d_stamp && in.overhang == ws_sust_ovh_stamp &&
           in.backdrop_last == ws_bdx.last_frame && in.backdrop_stable == ws_bdx.stable_frame &&
           in.backdrop_is_stable == ws_bdx.stable;
}

// Projection counts and the engagement stamps back to "long ago" (ws_config.cpp).
void ws_reset_gte_count(void);

// Tag and prepass plumbing (ws_tags.cpp): the frame counter as tags store it, whether a
// frame is at most 2 frames old, and n guest words at addr from RAM or the mod GPU memory
// (0 when unaligned or not all inside one of them).
u32 ws_frame_now(void);
int ws_fresh(u32 tagged, u32 now);
int ws_guest_words(u32 addr, u32* out, u32 n);
// The packet being executed came from RAM or the mod GPU memory (not the CPU port, not unknown).
int ws_source_known(void);

// The viewport interface elements are placed in: the local viewport's base x and half width
// when a layout applies, else 0 and the display width (320 when 0); the displayed height
// (240 when 0).
struct WsViewport {
    s32 x, w, h;
};
WsViewport ws_viewport(void);
void ws_viewport_fill(WsViewport* v); // the same, worked out afresh
// The packet being executed: its command words (at most 16), and whether they still have the
// signature a tag recorded.
u32 ws_packet_words(void);
int ws_packet_matches(const WsPacketSig& sig);
// The explicit-anchor lookup of the packet being executed (ws_hud_anchor_lookup_result: 1
// hit, -1 stale, -2 changed, 0 none; the side on a hit), once per command.
struct WsAnchorLookup {
    int r, side;
};
const WsAnchorLookup& ws_hud_anchor_lookup(void);
// ws_explicit_hud_anchor on a lookup already made: the hit, stale and changed counts go up
// at every ask.
inline int ws_hud_anchor_counted(const WsAnchorLookup& l, int* side)
{
    if (l.r == 1) {
        ws_hud_tag_stats.hits++;
        ws_hud_tag_stats.last_hit_frame = ws_frame_now();
        if (side)
            *side = l.side;
        return 1;
    }
    if (l.r == -2)
        ws_hud_tag_stats.changed++;
    else if (l.r == -1)
        ws_hud_tag_stats.stale++;
    return 0;
}
// What a packet's native-wide view and adjustments ask, gathered once per GP0 command and
// afresh at every ask outside one. Whether native wide is active is asked again when the
// decision's inputs have moved within the command; the rest is filled the first time it is
// active in the command (zero before) and means something only while it is.
struct WsNwPacket {
    int active; // ws_native_wide_active()
    s32 margin; // ws_nw_configured_offset()
    WsViewport view; // ws_viewport(); its x and width are ws_disp_x() and ws_disp_w()
    int role; // ws_primitive_role()
    const WsAnchorLookup* anchor; // ws_hud_anchor_lookup()
};
struct WsNwPacketCache {
    u32 scope; // the command it was gathered in, 0 outside one
    WsDecisionInputs inputs; // when native wide was last asked
    int filled; // the fields after active are gathered
    WsNwPacket packet;
};
extern WsNwPacketCache ws_nw_packet_cache;
const WsNwPacket& ws_nw_packet_refresh(void);
inline const WsNwPacket& ws_nw_packet(void)
{
    const WsNwPacketCache& c = ws_nw_packet_cache;
    if (gp0_command_scope && c.scope == gp0_command_scope && ws_decision_inputs_unmoved(c.inputs))
        return c.packet;
    return ws_nw_packet_refresh();
}
// The role of the packet being executed (-1 left, +1 right, 0 none) from a fresh role entry.
int ws_primitive_role(void);
// The packet's source lies in the configured left-HUD packet range.
int ws_in_left_hud_range(void);
