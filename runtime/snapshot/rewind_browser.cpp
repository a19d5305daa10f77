// The rewind browser: opening and closing with the slide-in, stepping through the entries
// with auto-repeat (280 ms, then every 70 ms), accepting an entry (a load the next poll
// performs), and the 640 x 176 image of the thumbnail strip the presenters draw over the
// game, redrawn only when something changed. Driven by the host's hotkeys and pause loop.
#include <cstdio>

#include "host/host_keymap.h"
#include "host/host_osd.h"
#include "netplay/session/netplay.h"
#include "runtime/snapshot/rewind_internal.h"
#include "runtime/snapshot/savestate.h"
#include "runtime/snapshot/savestate_draw.h"

namespace {

// Turns key states and direct calls into changes of the browser fields in g_rw, and paints the
// strip from them. Opening or closing flips open at once and starts an animation that
// psx_rewind_present_tick carries forward; the image is shown by the slide position, so it stays
// visible while sliding out. Accepting leaves only a frame number and a flag for psx_rewind_poll,
// so the machine itself is not touched here. Anything that changes what the strip shows must set
// stale, or the old image is handed out again.
enum { W = 640, H = 176, REPEAT_FIRST_MS = 280, REPEAT_NEXT_MS = 70, SLIDE_MS = 180 };
constexpr u32 k_band = 0xE0101218u, k_accent = 0xFFFFD24Du, k_hint = 0xFFE2E5EBu;

// Presenters receive a pointer to this one buffer, so a later redraw changes the pixels they were
// given.
u32 s_panel[W * H];

void restart_anim(int dir)
{
    g_rw.anim_dir = dir;
    // Zero means not started: the first present tick sets the time, so a delay before it does not
    // shorten the slide.
    g_rw.anim_t0 = 0;
}

void step(int delta)
{
    RewindState& r = g_rw;
    int sel = r.sel + delta;
    const int last = r.count ? int(r.count) - 1 : 0;
    // The selection stops at both ends instead of wrapping, and an empty store keeps it at 0.
    sel = sel < 0 ? 0 : sel > last ? last : sel;
    r.sel = sel;
    r.stale = 1;
}

void redraw(void)
{
    const RewindState& r = g_rw;
    const SsCanvas c = {s_panel, W, H, 163, k_band};
    fill_rect(c, 0, 0, W, H, k_band);
    draw_text(c, 12, 8, "REWIND", k_accent, 1);
    char text[96];
    if (r.count) {
        std::snprintf(text, sizeof text, "%d / %u   F%u", r.sel + 1, r.count, r.ticks[r.sel]);
        draw_text(c, 120, 8, text, 0xFFE8E8E8u, 1);
    } else {
        draw_text(c, 120, 8, "NO SNAPSHOTS YET", 0xFF888888u, 1);
    }
    for (int i = 0; i < int(r.count); i++) {
        const bool sel = i == r.sel;
        // The selected picture covers x 260 to 379, centred in 640. Others are 96 wide at a pitch
        // of 106, leaving gaps of 10; those to the right move a further 24, the extra width of the
        // selected one.
        const int x = (i - r.sel) * 106 + 260 + (i > r.sel ? 24 : 0);
        const int w = sel ? 120 : 96, h = sel ? 90 : 72, y = sel ? 20 : 28;
        // The 3 allows for the widest frame, so a picture is skipped once its border is outside
        // too.
        if (x + w + 3 < 0 || x - 3 >= W)
            continue;
        if (sel)
            for (int b = 1; b <= 3; b++)
                stroke_rect(c, x - b, y - b, w + 2 * b, h + 2 * b, k_accent);
        else
            stroke_rect(c, x - 1, y - 1, w + 2, h + 2, 0xFF3A3A3Au);
        draw_thumb(c, x, y, w, h, psx_rewind_thumb(u32(i)));
    }
    const SsHint hints[] = {{12, 'd', "SEEK", k_hint}, {116, 'x', "LOAD", k_hint}, {216, 'o', "CLOSE", k_hint}};
    draw_hints(c, 159, hints, 3);
    char label[32] = "";
    host_keymap_label(HOST_KEYMAP_REWIND, label, sizeof label);
    std::snprintf(text, sizeof text, "%s MENU", label[0] ? label : "F8");
    draw_text(c, 512, 159, text, 0xFFAAAAAAu, 1);
    g_rw.stale = 0;
}

} // namespace

void rewind_close(void)
{
    // Frames count and captures may resume from here on, while the panel is still sliding out.
    g_rw.open = 0;
    restart_anim(-1);
}

void rewind_accept_selected(void)
{
    if (!g_rw.count)
        return;
    g_rw.load_pending = 1;
    // The frame number is kept rather than the index, as it is the key the ring looks up.
    g_rw.load_tick = g_rw.ticks[g_rw.sel];
    rewind_close();
}

// Returns 1 when the browser opened or closed, and 0 with a message when it was refused.
int psx_rewind_toggle(void)
{
    RewindState& r = g_rw;
    if (!rewind_wanted() || !r.configured || !r.ring) {
        host_osd_push("Rewind is off — enable it in Settings", 1800);
        return 0;
    }
    if (psx_netplay_active()) {
        host_osd_push("Rewind off during netplay", 1500);
        return 0;
    }
    if (r.open) {
        rewind_close();
        return 1;
    }
    if (r.title_blocked) {
        host_osd_push("Rewind is off in this mode", 1500);
        return 0;
    }
    r.open = 1;
    restart_anim(+1);
    // Keys count as already down, so a button held while opening does nothing until released and
    // pressed again.
    r.left_was = r.right_was = r.acc_was = r.can_was = 1;
    r.rep_dir = 0;
    r.sel = r.count ? int(r.count) - 1 : 0;
    host_osd_push(r.count ? "Rewind" : "Rewind (no snaps yet)", 1200);
    r.stale = 1;
    return 1;
}

int psx_rewind_cancel(void)
{
    if (!g_rw.open)
        return 0;
    rewind_close();
    return 1;
}

int psx_rewind_accept(void)
{
    if (!g_rw.open || !g_rw.count)
        return 0;
    rewind_accept_selected();
    return 1;
}

void psx_rewind_move(int delta)
{
    if (!g_rw.open || delta == 0)
        return;
    step(delta);
}

// Takes key levels and finds presses by comparing with the previous call, so it has to be called
// regularly while open. One action is taken per call, cancel first, then accept, left and right.
void psx_rewind_nav_held(int left, int right, int accept, int cancel, u32 now_ms)
{
    RewindState& r = g_rw;
    if (!r.open)
        return;
    left = left != 0;
    right = right != 0;
    accept = accept != 0;
    cancel = cancel != 0;
    if (cancel && !r.can_was) {
        rewind_close();
    } else if (accept && !r.acc_was) {
        rewind_accept_selected();
    } else if (left && !r.left_was) {
        step(-1);
        r.rep_dir = -1;
        r.rep_next = now_ms + REPEAT_FIRST_MS;
    } else if (right && !r.right_was) {
        step(+1);
        r.rep_dir = +1;
        r.rep_next = now_ms + REPEAT_FIRST_MS;
    } else if (left || right) {
        const int dir = left ? -1 : +1;
        // A press at 1000 ms steps at once, then from 1280, 1350 and so on. The signed difference
        // survives the clock wrapping. A direction held since opening does not repeat, because
        // rep_dir is still 0.
        if (dir == r.rep_dir && s32(now_ms - r.rep_next) >= 0) {
            step(dir);
            r.rep_next = now_ms + REPEAT_NEXT_MS;
        }
    } else {
        r.rep_dir = 0;
    }
    r.left_was = left;
    r.right_was = right;
    r.acc_was = accept;
    r.can_was = cancel;
}

void psx_rewind_present_tick(u32 now_ms)
{
    RewindState& r = g_rw;
    if (!r.anim_dir)
        return;
    if (!r.anim_t0)
        r.anim_t0 = now_ms ? now_ms : 1;
    float p = float(s32(now_ms - r.anim_t0)) / float(SLIDE_MS);
    p = p < 0.0f ? 0.0f : p > 1.0f ? 1.0f : p;
    // Eases out: after 90 of 180 ms, p is 0.5 and e is 0.75, so the panel is three quarters in
    // when opening and one quarter in when closing.
    const float e = 1.0f - (1.0f - p) * (1.0f - p);
    if (r.anim_dir > 0) {
        r.slide = e;
        if (e >= 0.999f) {
            r.slide = 1.0f;
            r.anim_dir = 0;
        }
    } else {
        r.slide = 1.0f - e;
        if (r.slide <= 0.001f) {
            r.slide = 0.0f;
            r.anim_dir = 0;
        }
    }
}

// anim_dir counts as well, because the slide is still 0 before the first tick of an opening.
int psx_rewind_needs_present(void) { return g_rw.anim_dir != 0 || g_rw.slide > 0.01f || g_rw.open; }
float psx_rewind_slide(void) { return g_rw.slide; }

int psx_rewind_overlay_image(const u32** pixels, int* width, int* height)
{
    if (g_rw.slide <= 0.01f) {
        *pixels = nullptr;
        *width = *height = 0;
        return 0;
    }
    // Painting waits until an image is asked for, so several changes between two presents cost one
    // redraw.
    if (g_rw.stale)
        redraw();
    *pixels = s_panel;
    *width = W;
    *height = H;
    return 1;
}
