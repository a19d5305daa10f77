// The self-check's mash input: a xorshift32 generator that, once per frame boundary,
// decides whether the pad word presses one to three buttons (Start sometimes too) or
// releases everything, and holds each word for a few frames; the host takes the word in
// place of the real pads while the self-check is idle, arming or recording.
#include "runtime/snapshot/savestate.h"
#include "runtime/snapshot/selfcheck_internal.h"

namespace {

u32 next(u32 x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x ? x : 0xA5A5A5A5u;
}

// up, down, left, right, triangle, circle, cross, square, L1, R1, L2, R2
constexpr u8 k_buttons[12] = {4, 6, 7, 5, 12, 13, 14, 15, 10, 11, 8, 9};

void draw_word(void)
{
    SelfcheckState& s = g_sc;
    if (s.mash_hold_left > 0) {
        s.mash_hold_left--;
        return;
    }
    const u16 old = s.mash_word;
    const u32 f = next(s.mash_rng);
    u32 h = next(f);
    if (f % 100 < s.mash_rate) {
        u16 word = 0xFFFF;
        u32 x = h;
        const u32 count = 1 + h % 3;
        for (u32 i = 0; i < count; i++) {
            x = next(x);
            word = u16(word & ~(1u << k_buttons[x % 12]));
        }
        const u32 u = next(x);
        if (u % 100 <= 7)
            word = u16(word & ~(1u << 3));
        h = next(u);
        s.mash_word = word;
        s.mash_hold_left = 1 + h % 3;
    } else {
        s.mash_word = 0xFFFF;
        s.mash_hold_left = h % 3;
    }
    s.mash_rng = h;
    if (s.mash_word != old)
        s.mash_edges++;
}

} // namespace

void selfcheck_mash_reset(void)
{
    g_sc.mash_rng = g_sc.mash_seed;
    g_sc.mash_word = 0xFFFF;
    g_sc.mash_hold_left = 0;
    g_sc.mash_latched_boundary = 0xFFFFFFFFu;
    g_sc.mash_edges = 0;
}

int psx_selfcheck_mash_override(PsxNetPad* pad_out)
{
    SelfcheckState& s = g_sc;
    if (!s.mash || s.phase < 1 || s.phase > 3 || !pad_out)
        return 0;
    if (s.mash_latched_boundary != s.boundary) {
        s.mash_latched_boundary = s.boundary;
        draw_word();
    }
    pad_out->buttons = s.mash_word;
    return 1;
}
