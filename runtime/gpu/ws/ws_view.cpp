// The anchored wide view: where the native-wide extra width goes, sampled from the game's
// camera and scroll bounds in guest RAM so the picture never shows beyond the level; the
// saved views of independently scrolling background layers; the host arena of background
// packets the game layer builds. Callers: the game layer (configuration, layer begin and
// end), GP0 execution (the view of each packet), the background site functions.
#include <algorithm>

#include "host/host_shell.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_bg2d.h"
#include "runtime/gpu/ws/ws_internal.h"

u32 ws_view_camera_addr, ws_view_min_addr, ws_view_max_addr, ws_view_active_addr;
WsView ws_view;
s64 ws_view_frame = -1;
WsViewLayer ws_view_layers[WS_VIEW_LAYERS] = {
    {0, 0, -1, {}}, {0, 0, -1, {}}, {0, 0, -1, {}}, {0, 0, -1, {}},
    {0, 0, -1, {}}, {0, 0, -1, {}}, {0, 0, -1, {}}, {0, 0, -1, {}},
};
s32 ws_view_layer = -1;
u32 ws_view_independent_mask;
u32 g_bg2d_host_base, g_bg2d_host_size, g_bg2d_host_generation;

namespace {

constexpr u32 k_host_tag = 0x444E4247; // "DNBG": x shift as a full word
constexpr u32 k_host_tag_s16 = 0x444E4248; // "DNBH": x shift as a signed halfword

struct BoundsOverride {
    int on;
    s32 min, max;
} s_override;

// Per top row of a drawing area: the frame (+1) or arena generation (+1) of its last margin clear.
u32 s_clear_frame[512], s_clear_generation[512];

s32 guest_s16(u32 addr) { return (s16)psx_read_half(addr & ~1u); }

WsView symmetric(s32 o) { return WsView{o, o, 0, 0, 0}; }

int view_configured(void)
{
    return ws_view_camera_addr && ws_view_min_addr && ws_view_max_addr && ws_view_active_addr;
}

// The slot address of the packet at guest source s when it is a tagged host packet, else 0;
// the tag word out.
u32 host_slot(u32 src, u32* tag)
{
    if (!g_bg2d_host_size || src == 0xFFFFFFFF)
        return 0;
    const u32 s = src & 0x1FFFFFFF;
    if (s == 4 || s < g_bg2d_host_base + 4)
        return 0;
    const u32 off = s - g_bg2d_host_base - 4;
    u32 word;
    if (off % 32 || off > g_bg2d_host_size - 32 || !ws_guest_words(s + 24, &word, 1))
        return 0;
    word &= 0x7FFFFFFF;
    if (word != k_host_tag && word != k_host_tag_s16)
        return 0;
    *tag = word;
    return s - 4;
}

// What every view computation asks, gathered once per call.
struct Wide {
    int active; // native wide and not presented as 4:3
    s32 offset; // the margin each side while active, else 0
    s32 width; // display width (the local half when a layout applies)
    int applies; // active, the anchored view configured, width at most 384
};

// Inlined: a Wide handed back through the stack costs a stalled load at every packet.
[[gnu::always_inline]] inline Wide wide_now(void)
{
    const WsNwPacket& p = ws_nw_packet();
    Wide w;
    w.active = p.active;
    w.offset = p.active ? p.margin : 0;
    w.width = p.active ? p.view.w : ws_disp_w();
    w.applies = w.active && view_configured() && w.width <= 384;
    return w;
}

void current_view(Wide w, WsView* view)
{
    if (w.applies && ws_view_frame >= 0 && (s64)s_frame_count - ws_view_frame < 2)
        *view = ws_view;
    else
        *view = symmetric(w.offset);
}

} // namespace

int ws_view_applies(void) { return wide_now().applies; }

void gpu_ws_set_view_anchor(u32 camera_addr, u32 min_addr, u32 max_addr, u32 active_addr)
{
    ws_view_camera_addr = camera_addr;
    ws_view_min_addr = min_addr;
    ws_view_max_addr = max_addr;
    ws_view_active_addr = active_addr;
    s_override.on = 0;
    ws_view_frame = -1;
    ws_view = WsView{};
    gr_wide_set_view(0, 0, 0, 0);
}

int gpu_ws_set_view_bounds_override(int enable, s32 min, s32 max)
{
    s_override = BoundsOverride{enable && max >= min, min, max};
    return s_override.on;
}

void ws_view_sample(void)
{
    const Wide wide = wide_now();
    if (!wide.applies)
        return;
    const s32 o = wide.offset, c = guest_s16(ws_view_camera_addr);
    const s32 lo = s_override.on ? s_override.min : guest_s16(ws_view_min_addr);
    const s32 hi = s_override.on ? s_override.max : guest_s16(ws_view_max_addr);
    WsView v = symmetric(o);
    if (!(hi < c || c < lo || o <= 0 || lo > hi)) {
        // The extra width goes where the level continues; what neither side can fill is padding.
        const s32 room_left = c - lo, room_right = hi - c;
        v.right = std::min(room_right, 2 * o - std::min(room_left, o));
        v.left = std::min(room_left, 2 * o - v.right);
        const s32 rest = 2 * o - v.right - v.left;
        v.pad_left = rest / 2;
        v.pad_right = rest - v.pad_left;
        v.shift = v.left - o + v.pad_left;
    }
    if (psx_read_byte(ws_view_active_addr) == 0)
        v = symmetric(o);
    ws_view = v;
    ws_view_frame = (s64)s_frame_count;
}

void ws_view_current(WsView* view) { current_view(wide_now(), view); }

WsView ws_bg2d_layer_view(int layer)
{
    const Wide wide = wide_now();
    WsView v;
    current_view(wide, &v);
    if (!wide.applies || layer < 0 || layer >= WS_VIEW_LAYERS || !(ws_view_independent_mask >> layer & 1))
        return v;
    const u32 rec = g_bg2d_layer_base + (u32)layer * g_bg2d_layer_struct_stride;
    if (!(psx_read_byte(rec + 82) & 0x80))
        return v;
    const s32 x = guest_s16(rec + 10), first = (s32)psx_read_byte(rec + 77) * 256;
    const s32 last_blk = (s32)psx_read_byte(rec + 78), end = last_blk * 256 + 256;
    const s32 w = wide.width, o = wide.offset, t = w + 2 * o;
    if (t <= end - first && x >= first && x + w <= end) {
        // The whole wide picture fits inside the map: slide it, never past either edge.
        s32 left = std::min(v.shift + o, x - first);
        left = std::max(left, t + x - end);
        v.left = left;
        v.shift = left - o;
        v.right = 2 * o - left;
    } else if (t - (end - first) > 0 && g_bg2d_host_size && last_blk * 256 >= first) {
        const s32 d = t - (end - first);
        v.pad_left = d / 2;
        v.pad_right = d - d / 2;
        v.shift = (x - first) - o + v.pad_left;
        v.left = std::max(x - first, 0);
        v.right = std::max(end - (w + x), 0);
    }
    return v;
}

void gpu_ws_bg2d_set_host_arena(u32 base, u32 size)
{
    g_bg2d_host_base = base & 0x1FFFFFFF;
    g_bg2d_host_size = (g_bg2d_host_base % 32 == 0 && size >= 32) ? size : 0;
}

void gpu_ws_bg2d_begin_view_layer(int index, u32 display_list, u32 independent_mask)
{
    if (g_bg2d_host_size) {
        ws_view_sample();
        if (index == 0)
            g_bg2d_host_generation++;
    }
    if (!ws_view_applies() || index < 0 || index >= WS_VIEW_LAYERS)
        return;
    ws_view_independent_mask = independent_mask;
    ws_view_layer = index;
    WsViewLayer& l = ws_view_layers[index];
    l.start = l.end = display_list & 0x1FFFFFFF;
    l.frame = (s64)s_frame_count;
}

void gpu_ws_bg2d_end_view_layer(int index, u32 display_list)
{
    if (!ws_view_applies() || index < 0 || index >= WS_VIEW_LAYERS)
        return;
    ws_view_layers[index].end = display_list & 0x1FFFFFFF;
    ws_view_layers[index].view = ws_bg2d_layer_view(index);
    ws_view_layer = -1;
}

int gpu_ws_bg2d_get_view(int layer, WsView* out)
{
    const int w = ws_disp_w();
    if (!ws_native_wide_active() || w > 384)
        return 0;
    *out = ws_bg2d_layer_view(layer);
    return w;
}

u32 ws_bg2d_host_packet(void)
{
    u32 tag;
    return host_slot(gp0_cmd_source_addr, &tag);
}

int ws_bg2d_host_sprite(u32* bank, int* mirrored)
{
    u32 tag, raw = 0, shift = 0;
    const u32 slot = host_slot(gp0_cmd_source_addr, &tag);
    if (!slot || !ws_guest_words(slot + 4 + 24, &raw, 1))
        return 0;
    *bank = tag == k_host_tag_s16 && ws_guest_words(slot + 4 + 12, &shift, 1) ? shift >> 16 : 0;
    *mirrored = (int)(raw >> 31);
    return 1;
}

int ws_packet_wide_coords(void)
{
    u32 tag;
    if (!g_bg2d_host_size)
        return 0;
    return host_slot(gp0_cmd_source_addr, &tag) || (ws_native_wide_active() && ws_tagged_world_primitive());
}

namespace {

// The packet's own placement over the current view: a host packet's slot, else the view
// saved for the layer whose display-list range holds it.
void own_view(Wide wide, WsView* view)
{
    u32 tag;
    if (const u32 slot = host_slot(gp0_cmd_source_addr, &tag)) {
        // The game layer wrote the packet's own placement into its slot.
        u32 w[3];
        ws_guest_words(slot + 16, w, 3);
        view->shift = tag == k_host_tag_s16 ? (s16)w[0] : (s32)w[0];
        view->pad_left = (s32)w[1];
        view->pad_right = (s32)w[2];
        view->left = view->shift + wide.offset - view->pad_left;
        view->right = wide.offset - view->shift - view->pad_right;
        return;
    }
    if (!wide.applies)
        return;
    const u32 src = gp0_cmd_source_addr & 0x1FFFFFFF;
    const s64 now = (s64)s_frame_count;
    for (const WsViewLayer& l : ws_view_layers)
        if (l.start <= src && src < l.end && (l.frame == now || l.frame == now - 1)) {
            *view = l.view;
            return;
        }
}

void packet_view(Wide wide, WsView* view)
{
    current_view(wide, view);
    own_view(wide, view);
}

} // namespace

void ws_view_packet(WsView* view) { packet_view(wide_now(), view); }

namespace {

// Once per frame (per arena generation with an arena), the margins of a freshly drawn frame
// buffer are cleared so no stale columns show beside a padded view.
void clear_fresh_margins(Wide wide, const WsView& view)
{
    if (!wide.active || wide.width > 384 || !(view_configured() || g_bg2d_host_size))
        return;
    if (!(g_bg2d_host_size || view.pad_left || view.pad_right) || draw_area_top < 0 || draw_area_top >= 512)
        return;
    u32* mark = g_bg2d_host_size ? &s_clear_generation[draw_area_top] : &s_clear_frame[draw_area_top];
    const u32 now = (g_bg2d_host_size ? g_bg2d_host_generation : (u32)s_frame_count) + 1;
    if (*mark == now || std::find(ws_fb_base, ws_fb_base + ws_fb_n, (u32)draw_area_left) == ws_fb_base + ws_fb_n)
        return;
    *mark = now;
    gr_wide_clear_margins(draw_area_left, draw_area_top, draw_area_bottom - draw_area_top + 1, 0, 3);
}

} // namespace

void ws_view_track_packet(u32 op)
{
    if (!g_bg2d_host_size && !ws_view_camera_addr)
        return;
    const Wide wide = wide_now();
    WsView view;
    current_view(wide, &view);
    if (op >= 0x20 && op <= 0x7F)
        clear_fresh_margins(wide, view);
    own_view(wide, &view);
    if (wide.active &&
        (ws_in_left_hud_range() ||
         (!(g_bg2d_host_size && ws_tagged_world_primitive()) && ws_hud_anchor_counted(*ws_nw_packet().anchor, nullptr))))
        view.shift = view.pad_left = view.pad_right = 0;
    const int narrow = view_configured() && wide.active && wide.width < 385;
    gr_wide_set_view(narrow, view.shift, view.pad_left, view.pad_right);
}
