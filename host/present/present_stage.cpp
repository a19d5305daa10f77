// The present stage's services (see present_stage.h): hold and catch-up, the 24-bit
// cut-over and staging, 60 FPS smoothing, the present ring, the netplay crop, view and gaps.
// Owns their state; the SDL objects belong to the present path (present_sdl_path.cpp).
#include "host/present/present_stage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_osd_sdl.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "host/present/present.h"
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_rb.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_present.h"
#include "render/gl/gl_present.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_diag.h"
#include "runtime/gpu/ws/ws_view.h"
#include "runtime/media/mdec/mdec.h"

// Supplies the steps around a present: repeating the last picture while netplay is busy, blanking
// and staging 24-bit pictures, blending repeated frames, and recording what was shown. The parts
// keep separate state and are mostly independent, but the hold, the catch-up and the gap list
// share one replaceable clock and treat a stored time of 0 as none. The hold redraws from the
// present path's texture, using the rectangles and valid flag kept here. Pixel work is done in
// place on the caller's buffer. Nothing here locks, so the calls belong on one thread.
PlatRect s_sw_hold_src, s_sw_hold_dst;
u8 s_sw_hold_valid;
Smooth60State g_smooth_60_state;

namespace {

u64 (*s_clock)(void) = plat_sdl_ticks_ms;

// The times below pass through stamp(), which turns a real tick 0 into 1 so that it is not
// mistaken for none.
u64 s_hold_last_ms;
u64 s_catchup_present_ms;
u32 s_log_sim;

int s_d24_cutover_blank;
// Set while no movie has been running, and used up by the next cut-over, so one movie blanks once.
u8 s_d24_saw_gap;
int s_d24_prev_mdec;

PresentRingRecord s_pres_ring[PRESENT_RING_SIZE];
u64 s_pres_ring_total;

// -1 means the switch has not been read yet; it is read once and then kept.
int s_np_timing_enabled = -1;
u64 s_present_last_ms;
u32 s_present_gaps_n;
u32 s_present_gaps_ms[128];

constexpr u64 k_fnv_offset = 0x14650FB0739D0383ull;
constexpr u64 k_fnv_prime = 0x100000001B3ull;

u64 stamp(u64 now) { return now ? now : 1; }

// Halving before adding, with the mask dropping bits shifted in from the next channel, keeps each
// sum within its byte. The lost low bits make 0xFF with 0xFF come out as 0xFE; alpha is forced
// opaque.
u32 half_blend(u32 a, u32 b) { return 0xFF000000u | (((a >> 1) & 0x7F7F7Fu) + ((b >> 1) & 0x7F7F7Fu)); }

} // namespace

void present_stage_set_clock(u64 (*ticks_ms)(void)) { s_clock = ticks_ms ? ticks_ms : plat_sdl_ticks_ms; }
u64 present_stage_ticks(void) { return s_clock(); }

u64 present_hold_last_ms(void) { return s_hold_last_ms; }

// Leaves the hold rectangles as they are, since the cleared valid flag stops their use. Cut-over,
// smoothing, ring and gaps are not touched.
void present_stage_reset(void)
{
    s_hold_last_ms = 0;
    s_catchup_present_ms = 0;
    s_log_sim = 0;
    s_sw_hold_valid = 0;
}

// ---- Held picture and catch-up -----------------------------------------------------------

int present_hold_interval_ms(double frame_period_ms)
{
    // The NTSC period of 16.683 gives 17 ms and a PAL period of 20 stays 20; a period of 0,
    // meaning uncapped, still yields 8.
    const int ms = int(std::trunc(frame_period_ms + 0.5));
    return ms < 8 ? 8 : ms > 33 ? 33 : ms;
}

void netplay_hold_last_present_tick(void)
{
    const u64 now = s_clock();
    const u64 interval = u64(present_hold_interval_ms(g_frame_period_ms));
    const int gl = gr_backend() == 1;
    // Done ahead of the interval test, so interpolation is suspended even on a tick that presents
    // nothing.
    if (gl)
        gl_renderer_set_interpolation_suspended(1);
    // A stored time later than now, as after a clock change, counts as due; without that test the
    // unsigned difference would wrap.
    if (s_hold_last_ms != 0 && s_hold_last_ms <= now && now - s_hold_last_ms < interval)
        return;
    if (gl) {
        // The early returns from here on leave the time unstamped, so the next tick tries again at
        // once.
        if (!gl_renderer_present_hold_last())
            return;
    } else if (gr_backend() == 2) {
        return;
    } else {
        if (!sdl_renderer || !sdl_texture || !s_sw_hold_valid)
            return;
        // The saved destination need not cover the whole output, so the rest is cleared to black
        // first.
        plat_sdl_render_clear(sdl_renderer, 0xFF000000u);
        psx_sdl_render_copy(sdl_renderer, sdl_texture, &s_sw_hold_src, &s_sw_hold_dst);
        host_osd_draw_sdl(sdl_renderer);
        plat_sdl_render_present(sdl_renderer);
    }
    if (psx_netplay_active())
        netplay_note_present();
    s_hold_last_ms = stamp(now);
}

// Short catch-ups, under 25 remaining, show nothing live. Longer ones get at most one live present
// per 150 ms, so drawing does not eat the time needed to catch up.
int netplay_replay_catchup_should_live_present(u32 frontier_remaining)
{
    if (frontier_remaining < 25)
        return 0;
    const u64 now = s_clock();
    if (s_catchup_present_ms != 0 && s_catchup_present_ms <= now && now - s_catchup_present_ms < 150)
        return 0;
    s_catchup_present_ms = stamp(now);
    const u32 sim = psx_netplay_sim_tick();
    // Logs once per simulation tick value, however many presents fall on it.
    if (sim != s_log_sim) {
        std::fprintf(stderr, "corvane: rb catchup frontier_rem=%u sim=%u target=%u present=live\n",
            frontier_remaining, sim, psx_netplay_rb_episode_target());
        std::fflush(stderr);
        s_log_sim = sim;
    }
    return 1;
}

// ---- 24-bit movies -----------------------------------------------------------------------

void depth24_cutover_tick(int is_24bit)
{
    if (!is_24bit) {
        s_d24_prev_mdec = 0;
        s_d24_cutover_blank = 0;
        s_d24_saw_gap = 1;
        return;
    }
    const int recent = mdec_recently_active(3);
    const int wide = mdec_recently_active(30);
    int trigger = 0;
    if (!wide)
        s_d24_saw_gap = 1;
    else
        trigger = recent && s_d24_saw_gap;
    if (trigger && !s_d24_prev_mdec) {
        s_d24_cutover_blank = 2;
        s_d24_saw_gap = 0;
    }
    s_d24_prev_mdec = recent;
}

void depth24_cutover_reset(int movie_active)
{
    // When loading into a running movie, the previous state counts as active and the gap as used,
    // so the movie goes on without black pictures.
    s_d24_cutover_blank = 0;
    s_d24_prev_mdec = movie_active;
    s_d24_saw_gap = movie_active ? 0 : 1;
}

int depth24_cutover_blank_left(void) { return s_d24_cutover_blank; }

void depth24_stage_scanout(const GpuDisplayInfo* info, u32* pixels, u32 width)
{
    if (!pixels || width == 0 || info->out_height <= 0)
        return;
    // Everything is made opaque black first, so the lines above and below the visible rows need no
    // further work.
    const u32 out_h = u32(info->out_height);
    for (u64 i = 0, n = u64(out_h) * width; i < n; i++)
        pixels[i] = 0xFF000000u;
    const u32 top = info->d24_top > 0 ? u32(info->d24_top) : 0;
    if (out_h <= top)
        return;
    const u32 visible = info->height > 0 ? u32(info->height) : 0;
    // Testing out_h against top above keeps this subtraction from wrapping. With 240 output lines,
    // top 8 and height 240, 232 rows are drawn.
    const u32 rows = visible < out_h - top ? visible : out_h - top;
    if (rows == 0)
        return;
    const u32 source = info->d24_skip > 0 ? u32(info->d24_skip) : 0;
    for (u32 r = 0; r < rows; r++)
        gpu_depth24_present_row(info, source + r, pixels + u64(top + r) * width, width);
    if (width < 8)
        return;
    u32* staged = pixels + u64(top) * width;
    // Counts staged pictures, not ticks: each one uses up a blank and overwrites the rows just
    // decoded.
    if (s_d24_cutover_blank > 0) {
        s_d24_cutover_blank--;
        for (u64 i = 0, n = u64(rows) * width; i < n; i++)
            staged[i] = 0xFF000000u;
        return;
    }
    // The width test also keeps the unsigned subtraction below from wrapping.
    const int margin = g_video_depth24_trailing_margin;
    if (margin <= 0 || width <= u32(margin))
        return;
    const u32 limit = gpu_depth24_rgb_limit(u32(info->vram_x), width);
    // Keeps the smaller of the decoded limit and the width less the margin: 320 wide with margin 8
    // keeps 312 columns, or 300 if the limit is 300. A limit of 0 is ignored.
    const u32 keep = limit > 0 && limit < width - u32(margin) ? limit : width - u32(margin);
    for (u32 r = 0; r < rows; r++)
        for (u32 x = keep; x < width; x++)
            staged[u64(r) * width + x] = 0xFF000000u;
}

// ---- 60 FPS smoothing --------------------------------------------------------------------

void smooth_60_reset(void)
{
    Smooth60State& s = g_smooth_60_state;
    s.frame.clear();
    s.hash = 0;
    s.width = s.height = 0;
    s.valid = s.repeat = s.logged = 0;
}

// Blends only when a picture changes after having repeated. For input A A B B the output is A, A,
// half A and half B, B. A picture that changes on every call is already at full rate and passes
// unblended. The stored frame is always the unblended input, so blends do not build up.
void smooth_60_present(u32* pixels, u32 width, u32 height, int enabled)
{
    Smooth60State& s = g_smooth_60_state;
    if (!enabled || !pixels || !g_smooth_60fps || u64(width) * height == 0) {
        if (s.valid || u64(width) * height == 0)
            smooth_60_reset();
        return;
    }
    const u64 n = u64(width) * height;
    // Samples roughly 4096 pixels: 320x240 has 76800, so the stride is 18 and 4267 are read.
    const u64 stride = n / 4096 > 1 ? n / 4096 : 1;
    u64 h = k_fnv_offset;
    for (u64 i = 0; i < n; i += stride)
        h = (h ^ pixels[i]) * k_fnv_prime;
    h = (h ^ n) * k_fnv_prime;

    if (!s.valid || s.width != width || s.height != height) {
        s.frame.assign(pixels, pixels + n);
        s.hash = h;
        s.width = width;
        s.height = height;
        s.valid = 1;
        s.repeat = 0;
        return;
    }
    // The hash skips most pixels, so equal hashes are confirmed by a full compare; different
    // hashes settle the matter cheaply.
    if (h == s.hash && std::memcmp(s.frame.data(), pixels, n * 4) == 0) {
        s.repeat = 1;
        return;
    }
    if (!s.repeat) {
        s.hash = h;
        std::memcpy(s.frame.data(), pixels, n * 4);
        return;
    }
    u64 samples = 0, sum = 0, big = 0;
    for (u64 i = 0; i < n; i += stride) {
        const u32 a = pixels[i], b = s.frame[i];
        // The sum of three channel differences, from 0 to 765.
        const int d = std::abs(int(a & 0xFF) - int(b & 0xFF)) + std::abs(int(a >> 8 & 0xFF) - int(b >> 8 & 0xFF))
            + std::abs(int(a >> 16 & 0xFF) - int(b >> 16 & 0xFF));
        samples++;
        sum += u64(d);
        big += d > 320;
    }
    s.repeat = 0;
    s.hash = h;
    // Treated as a scene cut when over three quarters of the samples differ by more than 320 and
    // the mean is above 360; blending two unrelated pictures would show a ghost, so the new one
    // stays sharp.
    if (big * 4 > samples * 3 && sum > 360 * samples) {
        std::memcpy(s.frame.data(), pixels, n * 4);
        return;
    }
    if (!s.logged) {
        std::printf("corvane: 60 FPS smoothing active (guest timing preserved)\n");
        s.logged = 1;
    }
    for (u64 i = 0; i < n; i++) {
        const u32 cur = pixels[i];
        pixels[i] = half_blend(cur, s.frame[i]);
        // cur was read before the pixel was overwritten, so the unblended value is what gets
        // stored.
        s.frame[i] = cur;
    }
}

// ---- Present ring ------------------------------------------------------------------------

namespace {

u16 cap_u16(s64 v) { return u16(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); }

} // namespace

// Overwrites the oldest record once the ring is full. The returned pointer lets the caller fill in
// fields left at zero here, such as fallback, but its slot is reused 4096 commits later.
PresentRingRecord* present_ring_commit(u8 path, u16 width, u16 height, u16 scanout_width)
{
    // What the widescreen engine knew at this present, from its state record.
    GpuWsDebug ws;
    gpu_ws_get_debug(&ws);
    PresentRingRecord* r = &s_pres_ring[s_pres_ring_total % PRESENT_RING_SIZE];
    std::memset(r, 0, sizeof *r);
    r->frame = u32(ws.cur_frame);
    r->width = width;
    r->height = height;
    r->scanout_width = scanout_width;
    r->nw_offset = cap_u16(ws.nw_extra / 2);
    r->path = path;
    r->ws_mode = u8(ws.game_mode);
    r->native43 = u8(ws.present_native_43 ? 1 : 0);
    const s64 age = s64(ws.cur_frame) - s64(ws.last_tag_frame);
    // An age outside the 32-bit range is stored as the largest value instead of wrapping.
    r->tag_age = age > 0x7FFFFFFF || age < -0x7FFFFFFF - 1 ? 0x7FFFFFFF : s32(age);
    r->prev_verts = cap_u16(ws.gte_verts);
    r->prev_ovh = cap_u16(ws.ovh_prims);
    r->backdrop_seen = u8(ws.backdrop.veto ? 1 : 0);
    s_pres_ring_total++;
    return r;
}

u64 present_ring_total(void) { return s_pres_ring_total; }

int present_ring_get(u64 seq, PresentRingRecord* out)
{
    // Sequence numbers start at 0 and only the newest 4096 remain: with a total of 5000, 904 to
    // 4999 can be read.
    if (!out || seq >= s_pres_ring_total || s_pres_ring_total - seq > PRESENT_RING_SIZE)
        return 0;
    *out = s_pres_ring[seq % PRESENT_RING_SIZE];
    return 1;
}

void present_ring_reset(void)
{
    s_pres_ring_total = 0;
    std::memset(s_pres_ring, 0, sizeof s_pres_ring);
}

// ---- Netplay views and present gaps ------------------------------------------------------

bool netplay_game_local_view(const GpuDisplayInfo* info, int* x, int* y, int* w, int* h)
{
    if (info->depth24 || info->disabled || info->width <= 0 || info->height <= 0)
        return false;
    // A peer that fell behind presents the shared frame until it caught up.
    return psx_netplay_local_view(info->width, info->height, x, y, w, h) != 0 && !psx_netplay_local_view_shed();
}

// Gives 0 or 1 for the player whose half is shown, and -1 when the whole picture should stay.
int netplay_local_viewport_slot(void)
{
    if (g_netplay_local_viewport != 1 || !psx_netplay_active() || !ws_vertical_split_active())
        return -1;
    const int port = psx_netplay_local_slot();
    return port == 0 || port == 1 ? port : -1;
}

int crop_rows_to_half(u32* pixels, int width, int rows, int port)
{
    const int half = width / 2;
    // With an odd width the middle column is dropped: 641 gives halves of 320, and port 1 starts
    // at column 321.
    const int offset = port == 1 ? width - half : 0;
    // Packing in place works from the top row down, because each row lands at or before its source
    // and ends before the next row's source begins.
    for (int r = 0; r < rows; r++)
        std::memmove(pixels + size_t(r) * size_t(half), pixels + size_t(r) * size_t(width) + size_t(offset),
            size_t(half) * 4);
    return half;
}

bool crop_present_to_netplay_local_viewport(u32* pixels, int* width, int rows)
{
    const int slot = netplay_local_viewport_slot();
    if (slot < 0 || !pixels || rows <= 0 || *width <= 1)
        return false;
    *width = crop_rows_to_half(pixels, *width, rows, slot);
    return true;
}

void netplay_note_present(void)
{
    if (!psx_netplay_active())
        return;
    if (s_np_timing_enabled < 0)
        s_np_timing_enabled = psx_switch_on("PSX_NETPLAY_TIMING");
    if (!s_np_timing_enabled)
        return;
    const u64 now = s_clock();
    // Once 128 gaps are stored, further ones are dropped until the list is cleared, but the last
    // time still advances.
    if (s_present_last_ms != 0 && s_present_last_ms <= now && s_present_gaps_n < 128)
        s_present_gaps_ms[s_present_gaps_n++] = u32(now - s_present_last_ms);
    s_present_last_ms = stamp(now);
}

// Hands out the live array, so its entries must be used before later presents refill it after a
// clear.
u32 netplay_present_gaps(const u32** gaps)
{
    *gaps = s_present_gaps_ms;
    return s_present_gaps_n;
}

void netplay_present_gaps_clear(void) { s_present_gaps_n = 0; }

// ---- SDL ---------------------------------------------------------------------------------

int psx_sdl_render_copy(SDL_Renderer* renderer, SDL_Texture* texture, const PlatRect* src, const PlatRect* dst)
{
    PlatFRect s, d;
    if (src)
        s = { float(src->x), float(src->y), float(src->w), float(src->h) };
    if (dst)
        d = { float(dst->x), float(dst->y), float(dst->w), float(dst->h) };
    return plat_sdl_render_texture_rect(renderer, texture, src ? &s : nullptr, dst ? &d : nullptr);
}
