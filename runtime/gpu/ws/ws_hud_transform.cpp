// The HUD transforms GP0 execution applies to a packet's vertices in squash mode: which anchor
// the packet belongs to (an explicit HUD anchor tag, a screen or sprite tag, its prepass item)
// and the squash of its x coordinates about that anchor, sized proportionally when asked.
// Reads the packet from gp0_cmd_buf and its guest address from gp0_cmd_source_addr; owns
// only the shared-copy state. Called by the GPU core's primitive drawing.
#include <cmath>

#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_internal.h"

// Squeezes interface x coordinates towards an anchor by the ratio ws_xnum / ws_xden. Quads, parts
// and rectangles try the explicit HUD anchor first and the prepass item second; a fixed sprite
// tries its tag before both and may end with a rule based on screen thirds. The viewport and the
// anchor lookup are kept per GP0 command, keyed by gp0_command_scope, while tags and prepass items
// are searched at every ask. A tag or item bound to a signature counts only while the packet's
// words still match it, since packet memory gets reused.
s32 ws_shared_ui_copy = -1;

void ws_viewport_fill(WsViewport* v)
{
    // Field by field: a record built on the stack and returned whole costs a stalled load.
    int bx = 0, hw = 0;
    const GpuDisplayInfo& di = gpu_command_display_info();
    // The layout applies only in ws_mode 2, so in mode 1 the view is the display itself, starting
    // at x 0.
    const int local = ws_local_viewport_layout(&bx, &hw, nullptr, nullptr) && hw > 0;
    v->x = local ? bx : 0;
    v->w = local ? hw : di.width > 0 ? di.width : 320;
    v->h = di.height > 0 ? di.height : 240;
}

WsViewport ws_viewport(void)
{
    static u32 s_scope;
    static WsViewport s_view;
    // Scope 0 means no command is running, and then nothing may be reused, so the view is filled
    // again at every call.
    if (!gp0_command_scope || s_scope != gp0_command_scope) {
        ws_viewport_fill(&s_view);
        s_scope = gp0_command_scope;
    }
    return s_view;
}

u32 ws_packet_words(void) { return gp0_words_needed < 0 ? 0 : gp0_words_needed > 16 ? 16 : (u32)gp0_words_needed; }

int ws_packet_matches(const WsPacketSig& sig)
{
    WsPacketSig now;
    ws_prepass_packet_guard(&now, gp0_cmd_buf, ws_packet_words());
    // An address alone doesn't identify a packet; comparing word count and hash catches another
    // packet written to the same place.
    return now.count == sig.count && now.hash == sig.hash;
}

namespace {

// With equal ratio terms the squash would change nothing, so callers can leave early.
int squashing(void) { return ws_xnum != ws_xden && !gpu_ws_present_native_43(); }

// Screen tag of the node before the packet, bound to the packet's current words.
const WsTag* guarded_tag(void)
{
    if (ws_mode != 1 || !squashing() || !ws_source_known())
        return nullptr;
    // The key is the address of the word just before the packet, not of its first command word.
    const u32 key = psx_gpu_packet_key(gp0_cmd_source_addr - 4), now = ws_frame_now();
    for (int k = 0; k < 8; k++) {
        // Open addressing: the search starts at slot key / 4 and looks at eight slots, wrapping at
        // the table's end. A stale or mismatched entry is passed over, so a good one behind it is
        // still found.
        const WsTag& t = ws_tags[(key / 4 + k) % WS_TAGS];
        if (t.key == key && t.kind == 1 && ws_fresh(t.frame, now) && ws_packet_matches(t.sig))
            return &t;
    }
    return nullptr;
}

// First fresh tag of key accepted by the lookup's rule (guarded ones only when signed_ok).
const WsTag* anchor_tag(u32 key, int signed_ok)
{
    const u32 now = ws_frame_now();
    for (int k = 0; k < 8; k++) {
        const WsTag& t = ws_tags[(key / 4 + k) % WS_TAGS];
        if (t.key != key || !ws_fresh(t.frame, now))
            continue;
        // Kind 0 is accepted on key and age alone; other kinds also need the packet's signature.
        if (t.kind == 0 || (signed_ok && ws_packet_matches(t.sig)))
            return &t;
    }
    return nullptr;
}

// A native-wide explicit HUD anchor or a tagged primitive keeps the automatic transform off.
int automatic_excluded(void)
{
    int side;
    return (ws_native_wide_active() && ws_explicit_hud_anchor(&side)) || psx_ws_prim_is_tagged();
}

// The double factor comes first, so the product is neither truncated nor overflowed as an integer.
// lround takes halves away from zero, alike on both sides of the anchor.
s32 round_scaled(double f, s32 dx) { return (s32)std::lround(f * ws_xnum * dx / ws_xden); }

void transform_by_item(const WsUiItem& it, s32* xs, s32* ys, int n)
{
    const double f = ws_auto_ui_size();
    // The shared-copy offset is added after scaling, so it is not squashed itself. At size 1 the y
    // values stay as they are.
    const s32 a = it.g.anchor_x, delta = ws_shared_ui_delta();
    for (int k = 0; k < n; k++) {
        const s32 d = f >= 1 ? ws_squash_about(a, xs[k]) - a : round_scaled(f, xs[k] - a);
        xs[k] = a + d + delta;
        if (f < 1)
            ys[k] = it.anchor_y + (s32)std::lround((ys[k] - it.anchor_y) * f);
    }
    ws_auto_ui_transform_count++;
}

s32 squash_width(s32 w)
{
    const s32 q = (s32)((ws_xden / 2 + (s64)ws_xnum * w) / ws_xden);
    // The result is at least 1, so a thin element stays visible and ws_sprt_fixed_transform can
    // use 0 for "not transformed".
    return q < 1 ? 1 : q;
}

// Only elements both wide and tall are refused: in a 320x240 view a 200x30 bar passes, a 200x80
// panel does not.
int interface_sized(const WsViewport& v, s32 w, s32 h) { return !(w > v.w / 2 && h > v.h / 4); }

} // namespace

s32 ws_squash_about(s32 anchor, s32 x)
{
    // Division truncates towards zero, so the rounding half takes the sign of dx. At 3/4 about
    // 160, x 150 gives (-30 - 2) / 4 = -8, so 152, and x 170 gives 168.
    const s64 dx = (s64)x - anchor, half = ws_xden / 2;
    return anchor + (s32)(((s64)ws_xnum * dx + (dx < 0 ? -half : half)) / ws_xden);
}

const WsAnchorLookup& ws_hud_anchor_lookup(void)
{
    // The lookup is the packet's and stays the same within a command.
    static u32 s_scope;
    static WsAnchorLookup s_lookup;
    if (!gp0_command_scope || s_scope != gp0_command_scope) {
        const u32 src = gp0_cmd_source_addr, n = ws_packet_words();
        s_lookup = WsAnchorLookup{0, 0};
        // Packets of unknown source, unaligned or longer than 12 words keep result 0, which reads
        // as no anchor.
        if (ws_source_known() && n >= 1 && n <= 12 && !(src & 3))
            s_lookup.r = ws_hud_anchor_lookup_result(ws_hud_anchor_tags, psx_gpu_packet_key(src), n, ws_frame_now(),
                                                     &s_lookup.side);
        s_scope = gp0_command_scope;
    }
    return s_lookup;
}

int ws_explicit_hud_anchor(int* side) { return ws_hud_anchor_counted(ws_hud_anchor_lookup(), side); }

int ws_projection_hud_anchor(s32* anchor_x)
{
    int side = 0;
    // The ratio is tested first, so the anchor statistics don't move when there is nothing to
    // squash.
    if (!squashing() || !ws_explicit_hud_anchor(&side))
        return 0;
    const WsViewport v = ws_viewport();
    if (anchor_x)
        *anchor_x = side < 0 ? v.x : side == 0 ? v.x + v.w / 2 : v.x + v.w;
    return 1;
}

int ws_tagged_anchor(s32* anchor)
{
    int side;
    if (!squashing() || !ws_source_known() || ws_explicit_hud_anchor(&side))
        return 0;
    const u32 src = gp0_cmd_source_addr;
    // The node before the packet is tried first, with signed tags allowed in mode 1 only; the
    // packet's own address then accepts kind 0 alone.
    const WsTag* t = anchor_tag(psx_gpu_packet_key(src - 4), ws_mode == 1);
    if (!t)
        t = anchor_tag(psx_gpu_packet_key(src), 0);
    if (!t)
        return 0;
    *anchor = t->anchor;
    return 1;
}

int ws_screen_tag(WsScreenTag* tag)
{
    const WsTag* t = guarded_tag();
    if (!t)
        return 0;
    if (tag)
        *tag = {t->anchor, t->span, t->tile_width};
    return 1;
}

void ws_screen_transform_quad(s32* xs)
{
    const WsTag* t = guarded_tag();
    if (!t)
        return;
    const s32 sl = t->stretch[0], sr = t->stretch[1];
    // The range sl..sr is mapped linearly onto its squashed ends, each of which has its own
    // anchor. At 3/4, range 0..320 with anchors 0 and 320 keeps its full width; with both anchors
    // at 160 it becomes 40..280. An empty range falls through to the plain squash.
    if (sl < sr) {
        const s64 l = ws_squash_about(t->stretch[2], sl), r = ws_squash_about(t->stretch[3], sr);
        const s64 m = r - l, span = (s64)sr - sl;
        for (int k = 0; k < 4; k++) {
            const s64 num = ((s64)xs[k] - sl) * m;
            xs[k] = (s32)(l + (num >= 0 ? num + span / 2 : num - span / 2) / span);
        }
        return;
    }
    for (int k = 0; k < 4; k++)
        xs[k] = ws_squash_about(t->anchor, xs[k]);
}

const WsUiItem* ws_auto_ui_item(void)
{
    if (!ws_auto_ui_squash || !squashing() || !ws_source_known())
        return nullptr;
    const u32 key = psx_gpu_packet_key(gp0_cmd_source_addr);
    for (u32 j = 0; j < ws_ui_prepass_count; j++) {
        const WsUiItem& it = ws_ui_prepass[j];
        if (it.source_key != key)
            continue;
        if (ws_packet_matches(it.sig)) {
            ws_auto_ui_candidate_count++;
            return &it;
        }
        // The first item with this key decides. On a mismatch the search ends right after the
        // discard and doesn't walk the list further.
        ws_ui_prepass_discard(1, key);
        return nullptr;
    }
    return nullptr;
}

double ws_auto_ui_size(void)
{
    if (!ws_auto_ui_proportional || ws_mode == 2 || ws_xden <= 0)
        return 1.0;
    // At 3/4 r is 1 and the size stays 1. At 9/16 r is 0.75 and the size about 0.866, so 100 units
    // become 49 across and 87 down.
    const double r = ws_xnum * (4.0 / 3.0) / ws_xden;
    return r >= 1 ? 1.0 : std::sqrt(r);
}

s32 ws_ui_x(s32 x, s32 anchor, double size)
{
    return size >= 1 ? ws_squash_about(anchor, x) : anchor + round_scaled(size, x - anchor);
}

s32 ws_shared_ui_delta(void)
{
    if (ws_shared_ui_copy < 0)
        return 0;
    const s32 vw = ws_viewport().w;
    // Moves from the view's centre to the centre of one half: for width 320, -80 for copy 0 and
    // +80 for the other.
    return (ws_shared_ui_copy == 0 ? vw / 4 : 3 * vw / 4) - vw / 2;
}

int ws_auto_ui_transform_part(s32* xs, s32* ys, int n)
{
    s32 a;
    if (ws_projection_hud_anchor(&a)) {
        for (int k = 0; k < n; k++)
            xs[k] = ws_squash_about(a, xs[k]);
        return 1;
    }
    if (automatic_excluded())
        return 0;
    const WsUiItem* it = ws_auto_ui_item();
    if (!it)
        return 0;
    transform_by_item(*it, xs, ys, n);
    return 1;
}

void ws_auto_ui_transform_quad(s32* xs, s32* ys)
{
    s32 a;
    if (ws_projection_hud_anchor(&a)) {
        for (int k = 0; k < 4; k++)
            xs[k] = ws_squash_about(a, xs[k]);
        return;
    }
    if (automatic_excluded())
        return;
    // Other shapes skip the size tests below, which rely on a box that describes the quad exactly.
    if (!ws_axis_aligned_quad(xs, ys)) {
        ws_auto_ui_transform_part(xs, ys, 4);
        return;
    }
    s32 x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
    for (int k = 1; k < 4; k++) {
        x0 = xs[k] < x0 ? xs[k] : x0, x1 = xs[k] > x1 ? xs[k] : x1;
        y0 = ys[k] < y0 ? ys[k] : y0, y1 = ys[k] > y1 ? ys[k] : y1;
    }
    const WsViewport v = ws_viewport();
    if ((x0 <= v.x && x1 >= v.x + v.w && y0 <= 0 && y1 >= v.h) || !interface_sized(v, x1 - x0, y1 - y0))
        return;
    // Asked last because the lookup has effects: it counts a candidate or discards a changed item.
    if (const WsUiItem* it = ws_auto_ui_item())
        transform_by_item(*it, xs, ys, 4);
}

int ws_auto_ui_transform_rect(s32* x, s32* y, s32* w, s32* h)
{
    if (*w <= 0)
        return 0;
    s32 a;
    if (ws_projection_hud_anchor(&a)) {
        *x = ws_squash_about(a, *x);
        *w = squash_width(*w);
        return 1;
    }
    if (automatic_excluded())
        return 0;
    const WsViewport v = ws_viewport();
    if ((*x <= v.x && *x + *w >= v.x + v.w && *y < 1 && *y + *h >= v.h) || !interface_sized(v, *w, *h))
        return 0;
    const WsUiItem* it = ws_auto_ui_item();
    if (!it)
        return 0;
    const double f = ws_auto_ui_size();
    const s32 anchor = it->g.anchor_x;
    if (f >= 1) {
        *x = anchor + (ws_squash_about(anchor, *x) - anchor) + ws_shared_ui_delta();
        *w = (s32)(((s64)ws_xnum * *w + ws_xden / 2) / ws_xden);
        *w = *w < 1 ? 1 : *w;
    } else {
        // Both edges are transformed and the size is their difference, so rectangles that share an
        // edge still meet after rounding. The shared-copy offset is added to x only after the
        // width is taken.
        const s32 left = ws_ui_x(*x, anchor, f), right = ws_ui_x(*x + *w, anchor, f);
        const s32 top = (s32)std::lround((*y - it->anchor_y) * f);
        const s32 bottom = (s32)std::lround((*y + *h - it->anchor_y) * f);
        *x = left + ws_shared_ui_delta();
        *w = right - left < 1 ? 1 : right - left;
        *y = it->anchor_y + top;
        *h = bottom - top < 1 ? 1 : bottom - top;
    }
    ws_auto_ui_transform_count++;
    return 1;
}

s32 ws_sprt_fixed_transform(s32* x, s32* y, s32 n, s32* h)
{
    if (!squashing())
        return 0;
    s32 a;
    if (ws_tagged_anchor(&a)) {
        *x = ws_squash_about(a, *x);
        return squash_width(n);
    }
    s32 w = n;
    if (ws_auto_ui_transform_rect(x, y, &w, h))
        return w;
    if (!ws_hud_sprt)
        return 0;
    const WsViewport v = ws_viewport();
    // Six times the distance from the view's left to the sprite's centre, which keeps halves and
    // thirds in integers. With width 320 and n 16, x 80 gives 528, below 640, and anchors left; x
    // 100 gives 648 and anchors at the centre.
    const s32 d = 6 * *x + 3 * n - 6 * v.x;
    a = d < 2 * v.w ? v.x : d > 4 * v.w ? v.x + v.w : v.x + v.w / 2;
    *x = ws_squash_about(a, *x);
    return squash_width(n);
}
