// The linked-list prepass of the automatic HUD transform: before the DMA runs a GPU linked
// list in squash mode, walk it, collect the items of the topmost ordering-table slot with
// their backing panels and enclosed parts, group them and give each an anchor; while the list
// then runs, check every header and node against what the walk saw. Called by the DMA's
// linked-list hooks; owns the node and item records, the ordering-table rank and the
// prepass counters. Fixed arrays only.
#include <algorithm>

#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_internal.h"

// The prepass walks the whole list before it runs, recording key, header, word count and hash for
// each node and turning drawing commands into items. Only a list read through to its end marker
// reaches finish, which filters the items by slot rank and then places them in groups; any other
// exit discards everything. While the list executes, the validate hooks look up the same keys, and
// one mismatch drops all items. An item count of zero is the shared signal that nothing is to be
// checked.
WsPrepassNode ws_ui_prepass_nodes[WS_PREPASS_NODES];
u32 ws_ui_prepass_node_count;
WsUiItem ws_ui_prepass[WS_PREPASS_ITEMS];
u32 ws_ui_prepass_count;
// Raised with each recorded node and each discard, so find_node can tell that its sorted index is
// out of date. It starts at 1 while s_order_gen starts at 0, so the first lookup has to build the
// index.
u32 ws_ui_prepass_gen = 1;
u16 ws_ui_prepass_rank = 0xFFFF;
s32 ws_auto_ui_dense;
u64 ws_auto_ui_candidate_count, ws_auto_ui_transform_count;
u32 ws_ui_reject[WS_UI_REJECTS];
// Indexed by the discard reason. The hooks here pass 2 for a node the walk never recorded, 3 for a
// different header, 4 for a different word count and 5 for unreadable or changed words. Slot 0
// stays unused.
u32 ws_ui_stale_why[6];
u32 ws_ui_stale_addr;
WsRankDrop ws_ui_rankdrop[8];
u32 ws_ui_rankdrop_count;
u16 gp0_ot_rank = 0xFFFF;

namespace {

constexpr u16 NO_RANK = 0xFFFF;

// Node indices sorted by key. They are 16 bits wide, so WS_PREPASS_NODES must not exceed 65536.
u16 s_order[WS_PREPASS_NODES];
u32 s_order_gen, s_order_count = ~0u;
u8 s_keep[WS_PREPASS_ITEMS];
WsUiGroupItem s_groups[WS_PREPASS_ITEMS];
s32 s_ext[WS_PREPASS_ITEMS][4]; // per group: left, top, right, bottom
// 2 means no member seen yet, 1 that every member so far had the full drawing area, 0 that at
// least one did not.
u8 s_ext_full[WS_PREPASS_ITEMS];

// The walk's view of the screen: viewport left x, width, height and display width.
struct Screen {
    s32 u, w, h, disp_w;
};

void discard(void)
{
    // Dropping the counts is enough: old records stay in the arrays but nothing reads past the
    // counts.
    ws_ui_prepass_count = ws_ui_prepass_node_count = 0;
    ws_ui_prepass_gen++;
    ws_ui_prepass_rank = NO_RANK;
    ws_auto_ui_dense = 0;
}

s32 quarter_h(const Screen& s) { return s.h ? s.h / 4 : 60; }

int overlap_x(const WsUiGroupItem& a, const WsUiGroupItem& b) { return a.x < b.x + b.w && b.x < a.x + a.w; }
int overlap_y(const WsUiGroupItem& a, const WsUiGroupItem& b) { return a.y < b.y + b.h && b.y < a.y + a.h; }
// Empty lines between two items, 0 when they touch or overlap. Rows 10 to 20 and 23 to 30 give 23
// - 20 = 3.
s32 gap_y(const WsUiGroupItem& a, const WsUiGroupItem& b)
{
    const s32 g = std::max(a.y, b.y) - std::min(a.y + a.h, b.y + b.h);
    return g > 0 ? g : 0;
}
int contains(const WsUiGroupItem& o, const WsUiGroupItem& i)
{
    return o.x <= i.x && i.x + i.w <= o.x + o.w && o.y <= i.y && i.y + i.h <= o.y + o.h;
}
// Untextured quads, flat or shaded (0x28 to 0x2B, 0x38 to 0x3B), and untextured rectangles of
// variable size (0x60 to 0x63).
int panel_type(u8 op) { return (op & 0xEC) == 0x28 || (op & 0xFC) == 0x60; }

// Rectangle size: 0 when degenerate.
int rect_size(const u32* w, u8 op, s32* rw, s32* rh)
{
    switch (op >> 3 & 3) {
    case 1: *rw = *rh = 1; return 1;
    case 2: *rw = *rh = 8; return 1;
    case 3: *rw = *rh = 16; return 1;
    default: break;
    }
    // A textured rectangle carries its size one word later and is masked, so a raw width of 1024
    // becomes 0 and counts as degenerate. The untextured path below clamps instead: 2000 by 600
    // becomes 1023 by 511.
    if (op & 4) {
        *rw = w[3] & 0x3FF;
        *rh = w[3] >> 16 & 0x1FF;
        return *rw != 0 && *rh != 0;
    }
    const u32 size = w[2];
    if ((size & 0xFFFF) == 0)
        return 0;
    *rw = std::min<s32>(size & 0xFFFF, 1023);
    *rh = size > 0x01FEFFFFu ? 511 : std::min<s32>(size >> 16, 511);
    return *rh != 0;
}

// Equal keys mark items that look like parts of one element: same palette, same texture page for
// polygons, same rough height on screen. The result is never 0.
u32 family_key(const u32* w, u8 op, s32 top, s32 height)
{
    const int rect = op >= 0x60, textured = (op & 4) != 0;
    u32 k = 0;
    if (rect || textured)
        k = (w[2] >> 16) * 0x9E3779B1u;
    if (!rect && textured)
        k ^= (w[(op & 0x10) ? 5 : 4] >> 5) & 0xFF800;
    // The multiply and shift divide by 3, and the mask then keeps multiples of 8, so the centre
    // line falls into bands of 24 lines. A centre of 100 gives 33, masked to 32, as do all centres
    // from 96 to 119.
    const s32 cy = top + (s16)height / 2;
    if (cy >= 0)
        k ^= ((u32)cy * 0xAAABu) >> 17 & 0xF8;
    k ^= rect ? 2 : 1;
    return k ? k : 1;
}

void candidate(const u32* w, u32 c, u32 cmd_addr, u16 rank, const Screen& s, s32 area_l, s32 area_r)
{
    if (ws_ui_prepass_count >= WS_PREPASS_ITEMS) {
        ws_ui_reject[WS_UI_REJECT_CAP]++;
        return;
    }
    const u8 op = (u8)(w[0] >> 24);
    s32 xs[4], ys[4], x0, x1, y0, y1;
    u8 non_axis = 0;
    if (op >= 0x20 && op < 0x40) {
        // Words per vertex: the position, plus one for texture coordinates and one for a colour.
        // Opcode 0x3C has step 3, so its positions are words 1, 4, 7 and 10.
        const int n = (op & 8) ? 4 : 3, step = 1 + (op >> 2 & 1) + (op >> 4 & 1);
        for (int k = 0; k < n; k++) {
            xs[k] = gpu_sext11(w[1 + k * step]);
            ys[k] = gpu_sext11(w[1 + k * step] >> 16);
        }
        // Triangles count as non-axis too, but only quads are counted as rejects. Non-axis items
        // still enter the list, since keep_enclosed_parts may rescue them.
        non_axis = n == 3 || !ws_axis_aligned_quad(xs, ys);
        if (n == 4 && non_axis)
            ws_ui_reject[WS_UI_REJECT_NOT_AXIS]++;
        x0 = *std::min_element(xs, xs + n), x1 = *std::max_element(xs, xs + n);
        y0 = *std::min_element(ys, ys + n), y1 = *std::max_element(ys, ys + n);
    } else if (op >= 0x60) {
        s32 rw, rh;
        if (!rect_size(w, op, &rw, &rh)) {
            ws_ui_reject[WS_UI_REJECT_DEGENERATE]++;
            return;
        }
        x0 = gpu_sext11(w[1]), y0 = gpu_sext11(w[1] >> 16);
        x1 = x0 + rw, y1 = y0 + rh;
    } else {
        ws_ui_reject[WS_UI_REJECT_OPCODE]++;
        return;
    }
    const s32 bw = x1 - x0, bh = y1 - y0;
    // Backdrops and large windows must not be moved as interface parts. With a 320 by 240 view
    // this rejects a box reaching within 5 pixels of both sides, or one wider than 160 and taller
    // than 60.
    if ((x0 <= s.u + s.w / 64 && x1 >= s.u + s.w - s.w / 64) || (bw > s.w / 2 && bh > quarter_h(s))) {
        ws_ui_reject[WS_UI_REJECT_TOO_BIG]++;
        return;
    }
    const u32 index = ws_ui_prepass_count++;
    WsUiItem& it = ws_ui_prepass[index];
    it = WsUiItem{};
    // x is stored relative to the viewport, while y is kept as drawn; place_groups adds s.u back
    // when it writes the anchor.
    it.g = {family_key(w, op, y0, bh), x0 - s.u, bw, y0, bh, 0, (s32)index};
    it.source_key = psx_gpu_packet_key(cmd_addr);
    it.rank = rank;
    it.top = y0, it.height = bh;
    it.op = op;
    // Both drawing area edges are inclusive, so 0 to 319 counts as 320.
    it.full_draw_area = area_r - area_l + 1 >= s.disp_w;
    it.non_axis = non_axis;
    ws_prepass_packet_guard(&it.sig, w, c);
}

// Backing panels one rank below the top: passes until one keeps nothing new.
void keep_backing_panels(u32 n, u16 below, const Screen& s)
{
    // A panel kept in one pass can justify another of the same rank in the next. Each pass but the
    // last keeps at least one more item, so the loop ends.
    for (int grew = 1; grew;) {
        grew = 0;
        for (u32 j = 0; j < n; j++) {
            const WsUiItem& it = ws_ui_prepass[j];
            if (s_keep[j] || it.non_axis || it.rank != below)
                continue;
            const int small = it.g.w <= s.w / 4 && it.g.h <= quarter_h(s), panel = panel_type(it.op);
            for (u32 k = 0; k < n && !s_keep[j]; k++) {
                if (!s_keep[k])
                    continue;
                const WsUiGroupItem& o = ws_ui_prepass[k].g;
                // Either an untextured panel that encloses a kept item, or a small piece of any
                // type that shares columns with one and lies less than 5 lines from it.
                if ((panel && contains(it.g, o)) || (small && overlap_x(it.g, o) && gap_y(it.g, o) < 5)) {
                    s_keep[j] = 1;
                    ws_ui_reject[WS_UI_REJECT_BACKING]++;
                    grew = 1;
                }
            }
        }
    }
}

// Non-axis parts of the top rank lying inside the union of the kept items they overlap.
void keep_enclosed_parts(u32 n, u16 top)
{
    for (u32 j = 0; j < n; j++) {
        const WsUiItem& it = ws_ui_prepass[j];
        if (!it.non_axis || it.rank != top)
            continue;
        s32 l = 0, t = 0, r = 0, b = 0;
        int any = 0;
        for (u32 k = 0; k < n; k++) {
            const WsUiGroupItem& o = ws_ui_prepass[k].g;
            // Only kept axis-aligned items form the union, so one non-axis part cannot vouch for
            // another and the order of j does not matter. The union is a bounding box: panels at 0
            // to 25 and 25 to 50 together enclose a needle at 20 to 30.
            if (!s_keep[k] || ws_ui_prepass[k].non_axis || !overlap_x(it.g, o) || !overlap_y(it.g, o))
                continue;
            l = any ? std::min(l, o.x) : o.x, t = any ? std::min(t, o.y) : o.y;
            r = any ? std::max(r, o.x + o.w) : o.x + o.w, b = any ? std::max(b, o.y + o.h) : o.y + o.h;
            any = 1;
        }
        if (any && l <= it.g.x && it.g.x + it.g.w <= r && t <= it.g.y && it.g.y + it.g.h <= b) {
            s_keep[j] = 1;
            ws_ui_reject[WS_UI_REJECT_ENCLOSED]++;
        }
    }
}

void compact(u32 n)
{
    u32 kept = 0;
    for (u32 j = 0; j < n; j++) {
        if (s_keep[j]) {
            // Compacting in place works because kept never passes j, so no unread item is
            // overwritten.
            ws_ui_prepass[kept++] = ws_ui_prepass[j];
            continue;
        }
        const WsUiItem& it = ws_ui_prepass[j];
        if (ws_ui_rankdrop_count < 8)
            ws_ui_rankdrop[ws_ui_rankdrop_count++] = {it.op, it.rank, it.g.x, it.g.w, it.g.y, it.g.h};
    }
    ws_ui_reject[WS_UI_REJECT_RANK] = n - kept;
    ws_ui_prepass_count = kept;
}

int dense_frame(u32 n)
{
    if (n < 32 || ws_gte_game_mode_cfg)
        return 0;
    // A native-wide split screen keeps its groups while the split is recent and its gate passes.
    return !(ws_local_viewport_cfg && ws_local_viewport_native && ws_vertical_split_active());
}

// Group extents by root: left, top, right, bottom and whether every member has the full area.
void group_extents(u32 n)
{
    for (u32 j = 0; j < n; j++)
        s_ext_full[j] = 2;
    for (u32 j = 0; j < n; j++) {
        const WsUiItem& it = ws_ui_prepass[j];
        const s32 r = it.g.root;
        if (r < 0 || (u32)r >= n)
            continue;
        s32* e = s_ext[r];
        if (s_ext_full[r] == 2) {
            e[0] = it.g.x, e[1] = it.g.y, e[2] = it.g.x + it.g.w, e[3] = it.g.y + it.g.h;
            s_ext_full[r] = 1;
        }
        e[0] = std::min(e[0], it.g.x), e[1] = std::min(e[1], it.g.y);
        e[2] = std::max(e[2], it.g.x + it.g.w), e[3] = std::max(e[3], it.g.y + it.g.h);
        // A single member drawn under a narrower area clears the flag for the whole group.
        s_ext_full[r] &= it.full_draw_area;
    }
}

void place_groups(u32 n, const Screen& s)
{
    // The assignment works on copies, and only the anchor and root are taken back, so the items
    // keep their measured boxes.
    for (u32 j = 0; j < n; j++)
        s_groups[j] = ws_ui_prepass[j].g;
    ws_ui_group_assign(s_groups, (int)n, s.w, ws_auto_ui_dense, ws_auto_ui_in_place);
    for (u32 j = 0; j < n; j++) {
        ws_ui_prepass[j].g.anchor_x = s.u + s_groups[j].anchor_x;
        ws_ui_prepass[j].g.root = s_groups[j].root;
    }
    group_extents(n);
    const s32 half_h = s.h ? s.h / 2 : 120;
    for (u32 j = 0; j < n; j++) {
        WsUiItem& it = ws_ui_prepass[j];
        const s32 r = it.g.root;
        const int in_range = r >= 0 && (u32)r < n;
        const s32 top = in_range ? s_ext[r][1] : it.g.y, bottom = in_range ? s_ext[r][3] : it.g.y + it.g.h;
        // The whole group shares one line: its top edge if its centre is in the upper half, else
        // its bottom edge. With 240 lines, rows 10 to 30 anchor at 10 and rows 200 to 230 at 230.
        it.anchor_y = (top + bottom) / 2 < half_h ? top : bottom;
    }
    if (!ws_local_viewport_cfg || ws_mode == 2 || !ws_vertical_split_active())
        return;
    const s32 c = ws_disp_w() / 2, qh = (s.h ? s.h : 240) / 4;
    for (u32 j = 0; j < n; j++) {
        WsUiItem& it = ws_ui_prepass[j];
        const s32 r = it.g.root;
        if (r < 0 || (u32)r >= n || s_ext_full[r] != 1)
            continue;
        const s32* e = s_ext[r];
        // A group crossing the centre line, at most half the view wide and a quarter high, belongs
        // to neither half of the split and is anchored on the line. At 320 by 240, a group from
        // 120 to 200 that is 20 lines high gets s.u + 160.
        if (e[0] < c && c < e[2] && e[2] - e[0] <= c && e[3] - e[1] <= qh) {
            it.straddle = 1;
            it.g.anchor_x = s.u + c;
        }
    }
}

void finish(u16 top, const Screen& s)
{
    const u32 n = ws_ui_prepass_count;
    if (n == 0)
        return;
    if (top == NO_RANK) {
        ws_ui_reject[WS_UI_REJECT_RANK] = n;
        ws_ui_prepass_count = 0;
        return;
    }
    ws_ui_prepass_rank = top;
    u16 below = NO_RANK;
    // The nearest lower rank that holds an axis-aligned item, not simply top - 1: with ranks 9, 7
    // and 4 and top 9, this is 7.
    for (u32 j = 0; j < n; j++) {
        const WsUiItem& it = ws_ui_prepass[j];
        if (!it.non_axis && it.rank < top && (below == NO_RANK || it.rank > below))
            below = it.rank;
    }
    // Both keep passes grow only from items already kept, so this seeding comes first. Backing
    // panels follow before enclosed parts, because a kept panel may widen the union that encloses
    // a part.
    for (u32 j = 0; j < n; j++)
        s_keep[j] = !ws_ui_prepass[j].non_axis && ws_ui_prepass[j].rank == top;
    if (below != NO_RANK)
        keep_backing_panels(n, below, s);
    keep_enclosed_parts(n, top);
    compact(n);
    ws_auto_ui_dense = dense_frame(ws_ui_prepass_count);
    if (ws_ui_prepass_count)
        place_groups(ws_ui_prepass_count, s);
}

// The node's commands from word 0, each considered while a slot rank is known.
void walk_node(const u32* words, u32 n, u32 node, u16 rank, u16* top, const Screen& s, s32* area_l, s32* area_r)
{
    for (u32 i = 0; i < n;) {
        const u32 cmd = words[i], op = cmd >> 24;
        const int c = gp0_command_word_count(op);
        // The length of what follows can't be trusted after an unknown command, an image upload or
        // a command running past the node, so the rest of the node is skipped. Items already taken
        // from it stay.
        if (c <= 0 || (op >= 0xA0 && op <= 0xBF) || i + (u32)c > n)
            return;
        // Commands that candidate rejects raise the top as well. A full-screen fade alone in the
        // last slot therefore leaves finish nothing to keep from the slots below.
        if (op >= 0x20 && op <= 0x7F && rank != NO_RANK)
            *top = *top == NO_RANK ? rank : std::max(*top, rank);
        if (rank != NO_RANK)
            candidate(words + i, (u32)c, node + 4 + 4 * i, rank, s, *area_l, *area_r);
        if (op == 0xE3)
            *area_l = cmd & 0x3FF;
        else if (op == 0xE4)
            *area_r = cmd & 0x3FF;
        i += (u32)c;
    }
}

int order_less(u16 a, u16 b)
{
    const u32 ka = ws_ui_prepass_nodes[a].key, kb = ws_ui_prepass_nodes[b].key;
    // Equal keys fall back to the index, so that the lower bound in find_node lands on the
    // earliest record.
    return ka != kb ? ka < kb : a < b;
}

// The first node record of the key, through the sorted index; null when absent.
const WsPrepassNode* find_node(u32 key)
{
    const u32 n = ws_ui_prepass_node_count;
    if (s_order_gen != ws_ui_prepass_gen || s_order_count != n) {
        for (u32 k = 0; k < n; k++)
            s_order[k] = (u16)k;
        std::sort(s_order, s_order + n, order_less);
        s_order_gen = ws_ui_prepass_gen;
        s_order_count = n;
    }
    const u16* at = std::lower_bound(s_order, s_order + n, key,
                                     [](u16 i, u32 k) { return ws_ui_prepass_nodes[i].key < k; });
    return at != s_order + n && ws_ui_prepass_nodes[*at].key == key ? &ws_ui_prepass_nodes[*at] : nullptr;
}

} // namespace

void ws_ui_prepass_reset(void)
{
    discard();
    std::fill(ws_ui_reject, ws_ui_reject + WS_UI_REJECTS, 0u);
    ws_ui_rankdrop_count = 0;
}

void ws_ui_prepass_discard(int reason, u32 key)
{
    if (reason >= 1 && reason <= 5)
        ws_ui_stale_why[reason]++;
    ws_ui_stale_addr = key;
    discard();
    ws_ui_reject[WS_UI_REJECT_STALE]++;
}

void gpu_ws_prepass_linked_list(u32 start)
{
    ws_ui_prepass_reset();
    if (!ws_auto_ui_squash || ws_xnum == ws_xden || gpu_ws_present_native_43())
        return;
    GpuDisplayInfo di;
    gpu_get_display_info(&di);
    const Screen s{ws_disp_x(), ws_disp_w(), di.height, di.width > 0 ? di.width : 320};
    u16 rank = NO_RANK, top = NO_RANK;
    // Local copies follow the area commands across nodes without touching the real drawing area,
    // which changes only when the list runs.
    s32 area_l = draw_area_left, area_r = draw_area_right;
    static u32 words[256];
    u32 addr = psx_mod_gpu_dma_resolve_address(start);
    // The limit also ends a list that loops back on itself; it then falls through to the discard
    // at the end.
    for (u32 visits = 0; visits < WS_PREPASS_VISIT_LIMIT; visits++) {
        u32 header;
        if (!ws_guest_words(addr, &header, 1))
            break;
        if (ws_ui_prepass_node_count >= WS_PREPASS_NODES) {
            ws_ui_reject[WS_UI_REJECT_CAP]++;
            break;
        }
        const u32 n = header >> 24;
        if (n && !ws_guest_words(addr + 4, words, n))
            break;
        WsPrepassNode& node = ws_ui_prepass_nodes[ws_ui_prepass_node_count++];
        WsPacketSig sig;
        ws_prepass_packet_guard(&sig, words, n);
        node = {psx_gpu_packet_key(addr), header, n, sig.hash};
        ws_ui_prepass_gen++;
        // An empty node opens the next slot. The first one wraps 0xFFFF to 0, and commands before
        // it have no rank and yield no items.
        if (n == 0)
            rank = (u16)(rank + 1);
        else
            walk_node(words, n, addr, rank, &top, s, &area_l, &area_r);
        if ((header & 0xFFFFFF) == 0xFFFFFF) {
            finish(top, s);
            return;
        }
        addr = psx_mod_gpu_dma_resolve_address(header & 0xFFFFFF);
    }
    discard();
}

void gpu_ws_validate_linked_list_header(u32 node, u32 header)
{
    if (ws_ui_prepass_count == 0)
        return;
    // The address is resolved just as in the walk, otherwise the keys would not agree.
    const u32 key = psx_gpu_packet_key(psx_mod_gpu_dma_resolve_address(node));
    const WsPrepassNode* rec = find_node(key);
    if (!rec)
        ws_ui_prepass_discard(2, key);
    else if (rec->header != header)
        ws_ui_prepass_discard(3, key);
}

void gpu_ws_validate_linked_list_node(u32 node, u32 words)
{
    if (ws_ui_prepass_count == 0)
        return;
    const u32 addr = psx_mod_gpu_dma_resolve_address(node), key = psx_gpu_packet_key(addr);
    const WsPrepassNode* rec = find_node(key);
    if (!rec) {
        ws_ui_prepass_discard(2, key);
        return;
    }
    if (rec->count != words) {
        ws_ui_prepass_discard(4, key);
        return;
    }
    static u32 buf[256];
    WsPacketSig sig;
    // The buffer holds 256 words and a header can announce at most 255, so a larger count is
    // refused before the read.
    if (words > 255 || (words && !ws_guest_words(addr + 4, buf, words))) {
        ws_ui_prepass_discard(5, key);
        return;
    }
    ws_prepass_packet_guard(&sig, buf, words);
    if (sig.hash != rec->hash)
        ws_ui_prepass_discard(5, key);
}

void gpu_ws_begin_linked_list(void) { gp0_ot_rank = 0xFFFF; }
void gpu_ws_end_linked_list(void) { gp0_ot_rank = 0xFFFF; }
void gpu_ws_restore_linked_list_rank(s32 rank) { gp0_ot_rank = (u16)rank; }

void gpu_set_gp0_linked_list_node(u32, u32 words)
{
    // Counts slots by the same rule as the walk, so this rank can be compared with the rank stored
    // in an item.
    if (words == 0)
        gp0_ot_rank = (u16)(gp0_ot_rank + 1);
}
