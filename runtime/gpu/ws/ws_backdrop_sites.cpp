// Backdrop sites: the scroll values a game's background code computes, widened so its
// column streaming covers the native-wide margins, and the x positions stored at listed
// sites mapped through the wide layout; with the 512-entry decision ring the debug server
// reads. Callers: the interpreter's backdrop classification and translated code.
#include "host/host_shell.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_internal.h"

// Adjusts guest scroll values and x positions for the wide picture and records what it did. The
// site table only answers whether an address is listed; the two value functions read the current
// margin, mode and display geometry on each call. psx_ws_backdrop_value notes its own result in
// the ring unless g_ws_bd_from_interp is set, and clears that flag once it has read it.
int g_ws_bd_from_interp;
u32 g_ws_backdrop_lo, g_ws_backdrop_hi;

namespace {

u32 ws_backdrop_sites[WS_BACKDROP_SITE_CAP];
int s_backdrop_n;
WsBackdropRingEntry s_bd_ring[WS_BD_RING];
u32 s_bd_ring_seq;

s32 clamp(s64 v, s64 lo, s64 hi) { return s32(v < lo ? lo : v > hi ? hi : v); }

// c + (num·(x - c) ± den/2) / den, rounding half away from zero.
s32 scale_about(s32 x, s32 c, s64 num, s64 den)
{
    const s64 d = s64(x) - c;
    const s64 p = num * d;
    const s64 q = d >= 0 ? (p + den / 2) / den : (p - den / 2) / den;
    return s32(c + q);
}

} // namespace

void psx_ws_set_backdrop_sites(const u32* list, int n)
{
    // A null or empty list clears the table; entries past the sixteenth are dropped.
    s_backdrop_n = list && n >= 1 ? (n < WS_BACKDROP_SITE_CAP ? n : WS_BACKDROP_SITE_CAP) : 0;
    for (int i = 0; i < s_backdrop_n; i++)
        ws_backdrop_sites[i] = list[i] & 0x1FFFFFFFu;
    ws_cull_tables_changed();
}

int psx_ws_is_backdrop_site(u32 address)
{
    const u32 a = address & 0x1FFFFFFFu;
    for (int i = 0; i < s_backdrop_n; i++)
        if (ws_backdrop_sites[i] == a)
            return 1;
    return 0;
}

void ws_backdrop_site_addresses(std::vector<u32>& out)
{
    out.insert(out.end(), ws_backdrop_sites, ws_backdrop_sites + s_backdrop_n);
}

int psx_ws_backdrop_preload(void) { return ws_auto_backdrop_on_cfg && ws_native_wide_active(); }

s32 psx_ws_backdrop_value(s32 value, int right, s32 delta)
{
    if (!psx_ws_backdrop_preload())
        return value;
    s32 after = value;
    if (g_ws_bd_margin == -2) {
        const s32 m = psx_ws_x_margin(), w = ws_disp_w();
        const s64 mag = delta < 0 ? -s64(delta) : s64(delta);
        // The margin's share of the step, rounded up: margin 53, width 320 and delta 100 give 17,
        // so 400 becomes 417 on the right and 383 on the left.
        const s64 shift = delta == 0 || m < 1 || w < 1 ? 0 : clamp((s64(m) * mag + w - 1) / w, 0, 16383);
        after = clamp(right ? s64(value) + shift : s64(value) - shift, 0, 32767);
    } else if (g_ws_bd_margin < 0) {
        after = right ? 32767 : 0;
    } else if (g_ws_bd_margin > 0) {
        // Unsigned arithmetic lets the sum wrap instead of overflowing a signed value; unlike the
        // adaptive case, nothing is clamped.
        after = s32(right ? u32(value) + u32(g_ws_bd_margin) : u32(value) - u32(g_ws_bd_margin));
    }
    const int from_interp = g_ws_bd_from_interp;
    g_ws_bd_from_interp = 0;
    if (!from_interp)
        psx_ws_backdrop_ring_note(0, right ? 2 : 1, delta < 0 ? -delta : delta, value, after, 0, 0, 0, 0, 0);
    return after;
}

s32 psx_ws_backdrop_x(s32 x)
{
    // Only the low halfword counts, sign-extended: 0xFFF0 is -16.
    x = s16(x);
    const s32 w = ws_disp_w(), c = ws_disp_x() + w / 2;
    // With width 320, display x 0 and offset 53 the scale is 426 / 320 about 160, so 0 maps to -53
    // and 320 to 373.
    if (ws_native_wide_active())
        return scale_about(x, c, s64(w) + 2 * ws_nw_configured_offset(), w);
    if (ws_mode == 1 && ws_xnum != ws_xden && !gpu_ws_present_native_43())
        return scale_about(x, c, ws_xnum, ws_xden);
    return x;
}

void psx_ws_backdrop_ring_note(u32 site, s32 kind, s32 magnitude, s32 before, s32 after, s32 extent, s32 camera,
                               s32 count, u32 base, u32 display_list)
{
    s_bd_ring[s_bd_ring_seq % WS_BD_RING] = {(u32)s_frame_count, site & 0x1FFFFFFFu, s16(before), s16(after), base,
                                             display_list, kind, magnitude, extent, camera, count};
    s_bd_ring_seq++;
}

// Meaningful for the last 512 numbers below the running count: slot 488 holds note 1000 until note
// 1512 replaces it.
const WsBackdropRingEntry* psx_ws_backdrop_ring_entry(u32 seq) { return &s_bd_ring[seq % WS_BD_RING]; }
u32 psx_ws_backdrop_ring_seq(void) { return s_bd_ring_seq; }
