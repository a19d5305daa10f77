// The present of one guest frame (host_present_frame, see present.h): the gates, one blank
// frame per disabled stretch, the choice between the OpenGL, Vulkan and CPU presenters, the
// CPU picture (wide, high-resolution, 24-bit or pixel by pixel), the local-view and
// split-screen crops, smoothing and frame blending, and the SDL present with its
// screenshot, hold rectangles and slow-present check. Owns the blank-frame flags, the
// frame-blend history and the slow-present hook.
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/diag/gpu_timeline.h"
#include "host/diag/latency_ring.h"
#include "host/host_osd_sdl.h"
#include "host/host_settings.h"
#include "host/present/host_frontend.h"
#include "host/present/present.h"
#include "host/present/present_stage.h"
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_rb.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_present.h"
#include "render/gl/gl_present.h"
#include "render/gl/gl_renderer.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/core/util/psx_host.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_view.h"
#include "runtime/media/mdec/mdec.h"

// When set, it runs between the two clock reads in sdl_present, so the time it takes counts as
// present time and can trigger the slow-present check.
void (*g_present_test_delay)(void);
u64 g_present_blank_count;
// Once this is 1, sdl_present stops counting slow presents.
int g_present_vsync_disabled;
u32 g_present_slow_count;

namespace {

// The first flag limits a disabled stretch to one blank frame; the second forces another after a
// load even when that one was already shown.
bool s_disabled_frame_presented;
bool s_force_present_after_load;
// -1 matches neither filter state, so the first present sets the texture's filter.
int s_sw_scale_nearest = -1;
u32 s_presented_sim; // the simulation tick of the last live present under netplay

// In pixels: 327,680, so a 640 x 480 picture (307,200) can still be blended.
constexpr u32 k_frame_blend_max = 0x50000;
u32 s_blend_count;
std::vector<u32> s_blend_prev;

// 0 and all ones do not count as ticks. Letting all ones through would raise s_presented_sim to
// its maximum, and no later tick could pass it.
bool real_tick(u32 t) { return t != 0 && t != 0xFFFFFFFFu; }

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool netplay_sw_modes(void) { return s_netplay_sw_gpu_locked || s_netplay_gl_present || s_netplay_sim_native_scale; }

void sdl_blank(void)
{
    if (!sdl_renderer && ensure_sw_sdl_present() != 0)
        return;
    plat_sdl_render_clear(sdl_renderer, 0xFF000000u);
    host_osd_draw_sdl(sdl_renderer);
    plat_sdl_render_present(sdl_renderer);
}

void present_blank(void)
{
    g_present_blank_count++;
    if (gr_backend() == 1)
        gl_renderer_present_blank();
    else if (gr_backend() == 2)
        vk_renderer_present_blank();
    else
        sdl_blank();
}

// "PSX_FRAME_BLEND": each pixel the mean of this frame and the last, a single pass at 1x.
void frame_blend(u32* px, u32 count)
{
    // A new pixel count, also the first frame after a reset, only seeds the history and passes
    // through unblended.
    if (count != s_blend_count) {
        s_blend_prev.assign(px, px + count);
        s_blend_count = count;
        return;
    }
    for (u32 i = 0; i < count; i++) {
        // The history keeps the unblended pixel, so a frame influences just the one after it and
        // leaves no growing trail.
        const u32 cur = px[i];
        // Each channel is halved before the sum, and the mask drops the bit shifted in from its
        // neighbour. Two halves reach at most 254, so nothing carries into the next channel; 255
        // and 1 give 127 + 0 = 127.
        px[i] = 0xFF000000u | (((cur >> 1) & 0x7F7F7Fu) + ((s_blend_prev[i] >> 1) & 0x7F7F7Fu));
        s_blend_prev[i] = cur;
    }
}

// The SDL present of a width x height picture in sdl_pixel_buf.
void sdl_present(const GpuDisplayInfo& info, int width, int height, int out_h, int letterbox)
{
    if (ensure_sw_sdl_present() != 0)
        return;
    if (ensure_sdl_present_texture(width > 1 ? width : 1, height > 1 ? height : 1) != 0)
        return;
    const PlatRect src = { 0, 0, width, height };
    present_upload_picture(width, height);
    gpu_timeline_note(6, 3, u32(info.vram_y) << 16 | (u32(info.vram_x) & 0xFFFF));
    // The output is 480 rows per scale step: scale 2 gives H = 960 and a letterboxed width of
    // 1280. The netplay modes stay at 1.
    const int ss = netplay_sw_modes() ? 1 : clamp(g_video_scale, 1, 64);
    const int H = ss * 480;
    PlatRect dst = { 0, 0, letterbox ? ss * 640 : g_logical_w, H };
    dst.x = (g_logical_w - dst.w) / 2;
    // A short picture keeps its share of 240 lines instead of being stretched to full height: 224
    // lines at scale 1 give 224 * 480 / 240 = 448 rows, starting at row 16.
    if (letterbox && out_h >= 1 && out_h <= 239) {
        dst.h = out_h * H / 240 > 1 ? out_h * H / 240 : 1;
        dst.y = (H - dst.h) / 2;
    }
    const int nearest = !g_video_aa || info.depth24;
    if (nearest != s_sw_scale_nearest) {
        plat_sdl_texture_set_linear(sdl_texture, !nearest);
        s_sw_scale_nearest = nearest;
    }
    plat_sdl_render_clear(sdl_renderer, 0xFF000000u);
    psx_sdl_render_copy(sdl_renderer, sdl_texture, &src, &dst);
    host_osd_draw_sdl(sdl_renderer);

    char shot[512];
    // The screenshot must be read before the present, since SDL treats the back buffer as invalid
    // afterwards. It therefore includes the on-screen display drawn above.
    if (present_shot_take(shot, int(sizeof shot)))
        present_shot_done(present_shot_write_output(sdl_renderer, shot));
    // Reached only once a picture has been copied, so the early returns above leave the previous
    // rectangles in place.
    s_sw_hold_src = src;
    s_sw_hold_dst = dst;
    s_sw_hold_valid = 1;

    latency_ring_mark(2);
    const u64 t0 = psx_host_perf_counter();
    if (g_present_test_delay)
        g_present_test_delay();
    plat_sdl_render_present(sdl_renderer);
    const u64 t1 = psx_host_perf_counter();
    latency_ring_mark(3);
    netplay_note_present();
    const u64 freq = psx_host_perf_frequency();
    // Compares in ticks to avoid a division: at 10 MHz, 400,000 ticks count as 40 ms. The counter
    // adds up slow presents without needing them in a row. The flag is set only if SDL accepts the
    // change, so a refusal is tried again at the next slow present.
    if (!g_present_vsync_disabled && freq && (t1 - t0) * 1000 > u64(PRESENT_SLOW_MS) * freq
        && ++g_present_slow_count >= u32(PRESENT_SLOW_LIMIT) && plat_sdl_render_set_vsync(sdl_renderer, 0))
        g_present_vsync_disabled = 1;
}

} // namespace

// Returns the scale actually written, which the caller must use for its sizes. The high-resolution
// branch comes first, so a 24-bit picture has to be requested at scale 1, as host_present_frame
// does.
int present_read_display(const GpuDisplayInfo* info, u32* px, int scale)
{
    const int w = info->width, h = info->height;
    if (scale >= 2) {
        // The second argument is the row pitch in bytes: 320 pixels at scale 2 give 320 * 2 * 4 =
        // 2560.
        gr_render_display_hires(px, w * scale * 4, info->vram_x, info->vram_y, w, h);
        return scale;
    }
    if (info->depth24) {
        depth24_stage_scanout(info, px, u32(w));
        return 1;
    }
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++)
            px[size_t(r) * size_t(w) + size_t(c)] = gpu_display_pixel_argb(info, u32(c), u32(r));
    return 1;
}

void present_upload_picture(int width, int height)
{
    const PlatRect src = { 0, 0, width, height };
    plat_sdl_texture_update(sdl_texture, &src, sdl_pixel_buf, width * 4);
    const int ss = netplay_sw_modes() ? 1 : clamp(g_video_scale, 1, 64);
    // The extra row is written only where the texture has one: a 240-line picture in a 256-line
    // texture blackens row 240, while one that fills the texture needs none.
    if (width > 0 && height > 0 && height < ss * 576 && height < sdl_texture_height) {
        // Linear filtering reads one row past the picture: keep it black, not stale.
        static std::vector<u32> black;
        // Refilled only when a picture wider than any before arrives.
        if (black.size() < size_t(width))
            black.assign(size_t(width), 0xFF000000u);
        const PlatRect row = { 0, height, width, 1 };
        plat_sdl_texture_update(sdl_texture, &row, black.data(), width * 4);
    }
}

// Makes the next disabled frame present a blank even in a stretch that has already shown one. If
// the next frame has a picture instead, host_present_frame clears both flags.
void present_force_after_load(void)
{
    s_disabled_frame_presented = false;
    s_force_present_after_load = true;
}

void present_frame_blend_reset(void)
{
    s_blend_count = 0;
    s_blend_prev.clear();
}

// Returns 0 only when one of the two gates at the top stops the frame. After them it returns 1,
// even for a skipped blank or a pixel buffer that could not grow.
int host_present_frame(void)
{
    if (gpu_depth24_present_hold_tick())
        return 0;
    if (psx_netplay_is_resimulating()) {
        const u32 sim = psx_netplay_sim_tick();
        // A replayed tick is shown only if it is newer than the last one presented, or if the
        // catch-up rule allows it. With s_presented_sim at 500, replaying 498 to 500 holds the old
        // picture and 501 goes out. Active movie playback holds it in either case.
        if (psx_netplay_rb_fmv_media_active()
            || ((!real_tick(sim) || sim <= s_presented_sim)
                && !netplay_replay_catchup_should_live_present(psx_netplay_rb_confirmed_remaining()))) {
            netplay_hold_last_present_tick();
            return 0;
        }
    }
    // The mark only rises, so presenting an older tick during catch-up does not make later ones
    // look new again.
    if (const u32 sim = psx_netplay_sim_tick(); real_tick(sim) && sim > s_presented_sim)
        s_presented_sim = sim;

    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    depth24_cutover_tick(info.depth24);
    const int gl = gr_backend() == 1, vk = gr_backend() == 2;
    if (info.width <= 0 || info.height <= 0 || info.disabled) {
        smooth_60_reset();
        present_ring_commit(PRESENT_PATH_BLANK, u16(info.width), u16(info.height), 0);
        // The first disabled frame of a stretch presents the blank; later ones only leave their
        // ring record, unless a load forces another.
        if (!s_disabled_frame_presented || s_force_present_after_load) {
            if (s_force_present_after_load && gl)
                gl_renderer_flush_cpu_uploads();
            s_disabled_frame_presented = true;
            s_force_present_after_load = false;
            present_blank();
        }
        return 1;
    }
    s_disabled_frame_presented = false;
    s_force_present_after_load = false;

    const int x = info.vram_x, y = info.vram_y, w = info.width, h = info.height;
    const int d24 = info.depth24 != 0;
    const int out_h = d24 && info.out_height > 0 ? info.out_height : h;
    const int native43 = d24 || g_ws_engaged || gpu_ws_present_native_43();
    if (gl)
        gl_renderer_set_interpolation_suspended(native43 || mdec_recently_active(2));

    // The game's own local view takes precedence. Only without one is a split-screen slot looked
    // up, where -1 means no slot.
    int lx = 0, ly = 0, lw = 0, lh = 0;
    const bool local_view = netplay_game_local_view(&info, &lx, &ly, &lw, &lh);
    int slot = -1, lv_base = 0, lv_width = 0;
    bool wide_lv = false;
    if (!local_view) {
        slot = netplay_local_viewport_slot();
        int half = 0, reveal = 0;
        ws_local_viewport_layout(&lv_base, &half, &lv_width, &reveal);
        wide_lv = slot >= 0 && !g_ws_engaged && ws_native_wide_active() && gr_wide_supported() && lv_width > 0;
    }
    const bool wide = !d24 && !native43 && !g_ws_engaged && ws_native_wide_active() && gr_wide_supported()
        && !local_view && (slot < 0 || wide_lv);
    int present_w = wide ? (wide_lv ? lv_width : w + ws_nw_extra()) : w;

    // Sized for the largest case before the path is chosen: scale squared times the taller height
    // times the width, so 320 x 240 at scale 2 needs 307,200 pixels.
    const u64 big = u64(clamp(gr_scale() > g_video_scale ? gr_scale() : g_video_scale, 1, 4));
    if (!ensure_sdl_pixel_buf_capacity(big * big * u64(h > out_h ? h : out_h) * u64(present_w)))
        return 1;
    const int projection = g_ws_engaged ? 0
        : (g_netplay_local_viewport != 1 || g_netplay_local_viewport_projection) ? g_ws_native_wide
                                                                                  : g_ws_projection_mode == 2;
    // Recorded with the planned path; the CPU path corrects this record through rec if the wide
    // picture fails.
    PresentRingRecord* rec = present_ring_commit(
        native43 ? PRESENT_PATH_NATIVE43 : wide ? PRESENT_PATH_WIDE : PRESENT_PATH_NORMAL, u16(w), u16(out_h),
        u16(present_w));

    const bool direct = gl && !g_gl_fbo_present;
    if (direct) {
        if (local_view) {
            gl_renderer_present_vram(x + lx, y + ly, lw, lh, g_video_aa, 1);
        } else if (!d24 && slot >= 0 && !wide_lv) {
            // Both slots show w / 2 columns, slot 1 from the right edge: at w = 321 it starts at
            // column 161, and the middle column 160 belongs to neither.
            gl_renderer_present_vram(x + (slot == 1 ? w - w / 2 : 0), y, w / 2, h, g_video_aa, 0);
        } else if (!wide) {
            gl_renderer_present_vram(x, y, present_w, h, g_video_aa, native43 || projection);
        } else if (!gl_renderer_present_wide_fbo(wide_lv ? lv_base : x, y, h, g_video_aa)) {
            goto cpu_path;
        }
        netplay_note_present();
        return 1;
    }
    // This branch presents the whole picture, so a split-screen slot goes on to the CPU path,
    // where it can be cropped.
    if (vk && slot < 0) {
        if (d24) {
            depth24_stage_scanout(&info, sdl_pixel_buf, u32(present_w));
            vk_renderer_present_cpu(sdl_pixel_buf, present_w, out_h, 0, native43);
        } else if (!wide || !vk_renderer_present_wide(x, y, h, g_video_aa)) {
            vk_renderer_present_vram(x, y, present_w, h, g_video_aa, native43 || projection);
        }
        netplay_note_present();
        return 1;
    }

// Taken by the software renderer, OpenGL through the CPU image, Vulkan with a split-screen slot,
// and OpenGL when its wide present fails.
cpu_path:
    if (gl && !d24)
        gl_renderer_sync_cpu();
    {
        int S;
        if (netplay_sw_modes())
            S = netplay_gl_dual_quality() ? clamp(g_video_scale, 1, 4) : 1;
        else
            S = gl || d24 || g_video_scale < 2 ? 1 : clamp(g_video_scale, 1, 4);
        u32* px = sdl_pixel_buf;
        bool wide_done = false;
        if (wide) {
            const int ws = gr_scale();
            // The renderer's scale can exceed the 4 the buffer was sized for, so the wide picture
            // must be checked against the real capacity before it is drawn.
            if (u64(ws) * u64(present_w) * u64(ws) * u64(h) <= sdl_pixel_buf_capacity
                && gr_render_wide_display(px, ws * present_w * 4, wide_lv ? lv_base : x, y, h) > 0) {
                S = ws;
                wide_done = true;
            } else {
                // Without the wide picture the frame falls back to the plain width, and the record
                // has to say so.
                rec->path = PRESENT_PATH_NORMAL;
                rec->fallback = 1;
                rec->scanout_width = u16(w);
                present_w = w;
            }
        }
        if (!wide_done)
            S = present_read_display(&info, px, S >= 2 && !netplay_sw_modes() ? S : 1);
        int width = (wide_done ? present_w : w) * S;
        int height = out_h * S;
        int letterbox;
        bool cropped = false;
        if (local_view) {
            // Crops in place, packing the rows at the start of the buffer. Source and target rows
            // can overlap, hence memmove, and going from the top down reads each row before a
            // later one is written over it.
            for (int r = 0; r < lh * S; r++)
                std::memmove(px + size_t(r) * size_t(lw * S), px + size_t(ly * S + r) * size_t(width) + size_t(lx * S),
                    size_t(lw * S) * 4);
            width = lw * S;
            height = lh * S;
        } else if (!wide_lv) {
            cropped = crop_present_to_netplay_local_viewport(px, &width, height);
        }
        if (local_view || d24 || native43)
            letterbox = 1;
        else
            letterbox = projection && !wide_done;
        // A cropped half fills the output, overriding the choice above.
        if (cropped)
            letterbox = 0;
        smooth_60_present(px, u32(width), u32(height), !native43 && !d24 && !gl && !vk);
        // Blending is left to plain software frames at scale 1, and it yields to 60 fps smoothing
        // so that two passes never mix the same frame.
        if (psx_switch_on("PSX_FRAME_BLEND") && !wide_done && !gl && !vk && !d24 && S == 1 && !g_smooth_60fps
            && u64(width) * u64(height) <= k_frame_blend_max)
            frame_blend(px, u32(width) * u32(height));
        if (gl) {
            gl_renderer_set_fmv_filter(g_video_fmv_filter);
            gl_renderer_note_present_depth24(d24);
            gl_renderer_present(px, width, height, g_video_aa, letterbox, 0);
            netplay_note_present();
            return 1;
        }
        sdl_present(info, width, height, out_h, letterbox);
    }
    return 1;
}
