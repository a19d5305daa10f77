// The OpenGL renderer on its render thread: the start with its refusals and the private VRAM
// copy, the ring's context callback, the borrow guard every entry point performs, the
// record-or-direct decision, the replay of every command (gl_rth_exec), stale-present
// dropping, the frame boundary that hands a borrowed context back when eligible, recorded
// presents with their overlay snapshots, deferred peeks with tickets, and the status JSON.
// Emulation thread: start, guard, boundary, recording; render thread: replay.
#include "render/gl/gl_render_thread.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_osd.h"
#include "netplay/session/netplay.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_openxr.h"
#include "render/gl/gl_pass_internal.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/render_thread.h"
#include "render/textures/gpu_hd_textures.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_hud.h"
#include "runtime/gpu/ws/ws_view.h"

// Carries renderer calls from the emulation thread to a render thread as ring records, and moves
// the GL context between the two when a caller needs it directly. While the thread runs there are
// two VRAM images: the private one is in use while the render thread draws, the public one while
// the context is borrowed, and point_users_at makes the switch. gl_rth_acquire enters the borrowed
// state and the frame boundary leaves it. Starting sets up images, mirrors and callbacks before
// the ring thread exists; stopping drains the ring before taking them down.
u8 s_rth_on;
// The public image is the buffer s_vram pointed at before the start and is not freed here. The
// private one is allocated by the start and freed by the stop or by a failed start.
u16* s_rth_vram_pub;
u16* s_rth_vram_priv;
u64 s_rth_presents, s_rth_presents_stale;
// The values last sent with command 33, kept on the recording side. The start resets them to -1,
// which no 0-or-1 flag can equal, so the first comparison finds a change.
int s_rthe_flat_bd = -1, s_rthe_vp_w = -1, s_rthe_bg_full = -1;
// The replay side's copy of the same three values, written by gl_rth_set_composite.
int s_rths_flat_bd, s_rths_vp_w, s_rths_bg_full;
u8 s_rthx_prim, s_rthx_tagged, s_rthx_backdrop;
void (*g_gl_test_rt_record)(const RtRecord* rec, const void* payload);

namespace {

// The ring holds 33,554,432 bytes; a VRAM image is 1024 by 512 pixels of two bytes, 1,048,576
// bytes in all.
enum : u32 { RTH_RING_BYTES = 32u << 20, RTH_VRAM_BYTES = 1024 * 512 * 2 };

int s_prev_dropped;
std::atomic<u32> s_peek_done; // the newest deferred peek the render thread has written

// ---- Replayed overlays: the snapshot a recorded present carries ---------------------------

struct ReplayImage {
    const u32* px;
    int w, h;
};
// A single shared instance is used because the provider callbacks take no argument that could tell
// them which record they serve.
struct ReplayOverlays {
    int needs_present;
    float slide;
    ReplayImage img[4]; // OSD, volume, rewind, menu
} s_replay;

int replay_image(int i, const u32** px, int* w, int* h)
{
    *px = s_replay.img[i].px;
    *w = s_replay.img[i].w;
    *h = s_replay.img[i].h;
    return *px != nullptr;
}
int replay_osd(const u32** p, int* w, int* h) { return replay_image(0, p, w, h); }
int replay_volume(const u32** p, int* w, int* h) { return replay_image(1, p, w, h); }
int replay_rewind(const u32** p, int* w, int* h) { return replay_image(2, p, w, h); }
int replay_menu(const u32** p, int* w, int* h) { return replay_image(3, p, w, h); }
float replay_slide(void) { return s_replay.slide; }
int replay_needs(void) { return s_replay.needs_present; }
// The order follows the members of GlOverlayProviders, which puts the slide value between the
// rewind and menu images.
const GlOverlayProviders k_replay_overlays = {replay_osd, replay_volume, replay_rewind,
                                              replay_slide, replay_menu, replay_needs};

// ---- VRAM images -----------------------------------------------------------------------

void point_users_at(u16* image)
{
    // The three users have to move together; otherwise drawing and texture lookups would work on
    // different images.
    s_vram = image;
    sw_renderer_rebind_vram(image);
    gpu_hd_textures_bind_vram(image);
}

// The renderer may hand its drawing to the render thread (start refusals, boundary test).
int eligible(void)
{
    // In native replacement mode an open upload alone makes this refuse, so a context borrowed for
    // the upload is kept until the upload closes. The other conditions are renderer modes and
    // display states that need direct drawing.
    return s_raster_ok == 1 && s_ctx && !s_cpu_auth_dual && !s_depth24_skip_up &&
           !(s_hd_native_authority && s_rth_a0_open) && !gpu_display_is_depth24() && !s_interp_enabled &&
           !psx_netplay_active() && gr_backend() == 1 && !s_pass_active &&
           !psx_openxr_session_active();
}

// ---- The ring's callbacks -----------------------------------------------------------------

int rth_ctx(void*, int bind)
{
    if (!bind) {
        // Queued GL commands are submitted before the context leaves this thread.
        glFlush();
        const int ok = plat_sdl_gl_make_current(s_win, nullptr);
        // A measured frame that loses its context midway is marked, since its cost would include
        // the interruption.
        if (rt_on_render_thread())
            rthf_taint_if_open();
        return ok;
    }
    return plat_sdl_gl_make_current(pt_main_drawable(), s_ctx);
}

const u32* words(const void* payload) { return static_cast<const u32*>(payload); }
constexpr auto I = rt_word_int;
constexpr auto H = rt_word_u16;
constexpr auto F = rt_word_float;

} // namespace

const GlOverlayProviders* gl_rth_overlays_of(const void* payload)
{
    const u8* p = static_cast<const u8*>(payload);
    const u32* w = words(payload);
    // The payload starts with 20 words: needs-present, image flags, four widths, four heights, the
    // slide, eight arguments and their count. The images follow from byte 80 without gaps. With
    // flags 5 and a 100 by 20 OSD, the OSD begins at byte 80 and the rewind image at 80 + 8000 =
    // 8080. Each call replaces the previous snapshot.
    s_replay = ReplayOverlays{};
    s_replay.needs_present = I(w, 0);
    s_replay.slide = F(w, 10);
    const int flags = I(w, 1);
    size_t off = 80;
    for (int i = 0; i < 4; i++)
        if (flags & (1 << i)) {
            const int iw = I(w, 2 + i), ih = I(w, 6 + i);
            s_replay.img[i] = ReplayImage{reinterpret_cast<const u32*>(p + off), iw, ih};
            off += size_t(iw) * size_t(ih) * 4;
        }
    return &k_replay_overlays;
}

namespace {

void replay_present(int id, const void* payload, u32 bytes)
{
    // A present counts as stale when the producer is at least two frames ahead, but not straight
    // after a stale drop. A lasting backlog therefore alternates between dropping and showing
    // instead of freezing the picture.
    const int stale = rt_frames_ahead() >= 2 && !s_prev_dropped;
    // Frame generation's step at a real frame: a duplicate while a plan is pending is dropped,
    // a planned real frame is drawn into the kept real frame and held back.
    const int fg = s_fg_on.load(std::memory_order_relaxed) ? fg_real_frame(id, words(payload) + 11, stale, rt_now_ns())
                                                           : 0;
    if (fg == 1)
        return;
    if (stale) {
        s_rth_presents_stale++;
        s_prev_dropped = 1;
        return;
    }
    s_prev_dropped = 0;
    const u32* w = words(payload);
    // The recorded overlays replace the live ones just for this draw and are cleared afterwards,
    // because their pixels lie in the record's payload.
    g_gl_replay_overlays = gl_rth_overlays_of(payload);
    const u32* a = w + 11;
    s_fg_capture_real = fg == 2;
    // Command 31 carries six arguments and command 32 carries four, both starting at payload word
    // 11.
    if (id == 31)
        gl_renderer_present_vram(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5));
    else
        gl_renderer_present_wide_fbo(I(a, 0), I(a, 1), I(a, 2), I(a, 3));
    s_fg_capture_real = 0;
    g_gl_replay_overlays = nullptr;
    if (s_fg_on.load(std::memory_order_relaxed))
        fg_real_frame_shown();
    if (fg == 2) {
        fg_keep_real_payload(payload, bytes);
        fg_plan_begin(rt_now_ns());
    }
}

// Command 28: the vertex block copied out of the ring (it holds doubles), then drawn.
void replay_projected(const u32* w, u32 bytes)
{
    GlProjectedVertex v[3];
    // The block must be followed by six words, 24 bytes; a shorter record is skipped rather than
    // read past its end.
    if (bytes < sizeof v + 24)
        return;
    std::memcpy(v, w, sizeof v);
    const u32* t = w + sizeof v / 4;
    gl_renderer_draw_projected_triangle(v, H(t, 0), H(t, 1), H(t, 2), I(t, 3), I(t, 4), I(t, 5));
}

void rth_exec(void*, const RtRecord* rec, const void* payload)
{
    // Replay uses the direct table, because going through the recording table would put the
    // commands back into the ring.
    const GpuBackend& d = *gl_backend_direct();
    const u32* w = words(payload);
    gl_rth_set_prim_class(u16(rec->flags));
    if (g_gl_test_rt_record)
        g_gl_test_rt_record(rec, payload);
    // The frame marker ends a measurement and returns before the opening step below, so the next
    // ordinary record starts the new one.
    if (rec->id == 37) {
        rthf_close();
        return;
    }
    if (s_fg_on.load(std::memory_order_relaxed))
        fg_capture_record(rec, payload);
    // This record matters to frame generation alone, which has just seen it; there is nothing to
    // draw.
    if (rec->id == 38)
        return;
    rthf_open_if_wanted();
    switch (rec->id) {
    case 1: d.set_semi_transparency(I(w, 0), I(w, 1) & 3); break;
    case 2: d.set_mask_bits(I(w, 0), I(w, 1)); break;
    case 3: d.set_texture_window(w[0]); break;
    case 4: d.set_color_modulation(I(w, 0), I(w, 1), I(w, 2), I(w, 3)); break;
    case 5: d.set_precise_triangle(I(w, 0), I(w, 1), I(w, 2), I(w, 3), I(w, 4), I(w, 5), I(w, 6)); break;
    case 6: d.set_perspective_triangle(I(w, 0), F(w, 1), F(w, 2), F(w, 3)); break;
    case 7: d.fill_rect(I(w, 0), I(w, 1), I(w, 2), I(w, 3), H(w, 4)); break;
    case 8: d.copy_rect(I(w, 0), I(w, 1), I(w, 2), I(w, 3), I(w, 4), I(w, 5)); break;
    case 9: d.draw_flat_triangle(I(w, 0), I(w, 1), I(w, 2), I(w, 3), I(w, 4), I(w, 5), H(w, 6)); break;
    case 10:
        d.draw_gouraud_triangle(I(w, 0), I(w, 1), H(w, 2), I(w, 3), I(w, 4), H(w, 5), I(w, 6), I(w, 7), H(w, 8));
        break;
    case 11:
        d.draw_textured_triangle(I(w, 0), I(w, 1), I(w, 2), I(w, 3), I(w, 4), I(w, 5), I(w, 6), I(w, 7), I(w, 8),
                                 I(w, 9), I(w, 10), I(w, 11), H(w, 12), H(w, 13), H(w, 14));
        break;
    case 12:
        d.draw_shaded_textured_triangle(I(w, 0), I(w, 1), I(w, 2), I(w, 3), w[4], I(w, 5), I(w, 6), I(w, 7), I(w, 8),
                                        w[9], I(w, 10), I(w, 11), I(w, 12), I(w, 13), w[14], H(w, 15), H(w, 16),
                                        H(w, 17), I(w, 18));
        break;
    case 13: d.draw_flat_rect(I(w, 0), I(w, 1), I(w, 2), I(w, 3), H(w, 4)); break;
    case 14:
        d.draw_textured_rect(I(w, 0), I(w, 1), I(w, 2), I(w, 3), I(w, 4), I(w, 5), H(w, 6), H(w, 7), H(w, 8));
        break;
    case 15:
        d.draw_textured_rect_scaled(I(w, 0), I(w, 1), I(w, 2), I(w, 3), I(w, 4), I(w, 5), I(w, 6), I(w, 7),
                                    H(w, 8), H(w, 9), H(w, 10));
        break;
    case 16: d.draw_line(I(w, 0), I(w, 1), I(w, 2), I(w, 3), H(w, 4)); break;
    case 17: d.draw_shaded_line(I(w, 0), I(w, 1), H(w, 2), I(w, 3), I(w, 4), H(w, 5)); break;
    case 18: d.vram_write(I(w, 0), I(w, 1), H(w, 2)); break;
    // The pixels start right after the four rectangle words, at byte 16 of the payload.
    case 19: d.vram_transfer_in(I(w, 0), I(w, 1), I(w, 2), I(w, 3), reinterpret_cast<const u16*>(w + 4)); break;
    case 20: d.set_draw_area(I(w, 0), I(w, 1), I(w, 2), I(w, 3)); break;
    case 21: d.set_draw_offset(I(w, 0), I(w, 1)); break;
    // The wide entries of the backend table may be null, so each is tested before its call.
    case 22: if (d.wide_configure) d.wide_configure(I(w, 0), I(w, 1)); break;
    case 23: if (d.wide_set_view) d.wide_set_view(I(w, 0), I(w, 1), I(w, 2), I(w, 3)); break;
    case 24: if (d.wide_set_target) d.wide_set_target(I(w, 0)); break;
    case 25: if (d.wide_disable_target) d.wide_disable_target(); break;
    case 26: if (d.wide_clear) d.wide_clear(I(w, 0), I(w, 1), I(w, 2), H(w, 3)); break;
    case 27: if (d.wide_clear_margins) d.wide_clear_margins(I(w, 0), I(w, 1), I(w, 2), H(w, 3), I(w, 4)); break;
    case 29: gl_wide_count_triangle_recovery(I(w, 0)); break;
    case 30: gl_renderer_set_interpolation_suspended(I(w, 0)); break;
    case 31:
    case 32: replay_present(rec->id, payload, rec->payload_bytes); break;
    // The destination pointer was stored as raw bytes behind the rectangle and is copied out the
    // same way. The release store follows the pixel write, so a thread that sees the new number
    // with an acquire load also sees the pixels.
    case 34: {
        u16* dst;
        std::memcpy(&dst, w + 4, sizeof dst);
        gl_renderer_fbo_peek(I(w, 0), I(w, 1), I(w, 2), I(w, 3), dst);
        s_peek_done.store(rec->seq, std::memory_order_release);
        break;
    }
    case 36: dyn_replay_step(w); break;
    case 39: d.set_depth_triangle(I(w, 0), F(w, 1), F(w, 2), F(w, 3)); break;
    case 28: replay_projected(w, rec->payload_bytes); break;
    case 40: hd_note_exec(I(w, 0), I(w, 1), I(w, 2), I(w, 3), I(w, 4), I(w, 5), I(w, 6)); break;
    case 33: gl_rth_set_composite(I(w, 0), I(w, 1), I(w, 2)); break;
    default: break; // 35 is unused
    }
    // The primitive bit must not carry over into work done between records.
    s_rthx_prim = 0;
}

// Appends printf-formatted text while it fits; returns 0 once it no longer does.
int put(char* buf, size_t size, size_t* at, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
int put(char* buf, size_t size, size_t* at, const char* fmt, ...)
{
    // A full buffer is remembered as a position equal to the size, so later calls fail here as
    // well.
    if (*at >= size)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf + *at, size - *at, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted, without the terminator. With 10 bytes left, 9
    // characters fit and 10 count as truncated.
    if (n < 0 || size_t(n) >= size - *at) {
        *at = size;
        return 0;
    }
    *at += size_t(n);
    return 1;
}

} // namespace

// ---- Recording-table hooks ------------------------------------------------------------------

void gl_rth_seed_mirror(void)
{
    // Copies the renderer's wide state and draw area into the recorder's mirrors. The start does
    // this before the thread exists and the boundary before releasing the context, so the render
    // thread is not changing these values meanwhile.
    s_rthm_scale = s_out_scale;
    s_rthm_wide_w = glw::g_wide_w;
    s_rthm_wide_off = glw::g_wide_off;
    s_rthm_cur = glw::g_wide_cur != 0;
    // A base of -1 marks a wide surface that has no framebuffer.
    for (int i = 0; i < 4; i++)
        s_rthm_base[i] = s_wide_fbo[i] ? s_wide_base[i] : -1;
    sw_get_draw_area(&s_rthm_area[0], &s_rthm_area[1], &s_rthm_area[2], &s_rthm_area[3]);
}

void gl_rth_after_init(void)
{
    s_rth_a0_open = 0;
    // While the context is borrowed the public image has to stay in use, so the switch to the
    // private one is left to the frame boundary.
    if (s_rth_on && !rt_held())
        point_users_at(s_rth_vram_priv);
}

void gl_rth_upload_open(int open)
{
    s_rth_a0_open = open;
    // In native replacement mode the context is taken as soon as an upload opens. Since eligible
    // tests the same flag, no boundary hands it back before the upload closes.
    if (open && s_hd_native_authority && s_rth_on)
        gl_rth_acquire("hd_upload");
}

void gl_rth_set_prim_class(u16 flags)
{
    // Bit 0 is the primitive flag, bit 1 the tag and bits 2 to 3 the backdrop value. Flags 13 give
    // primitive 1, tagged 0 and backdrop 3.
    s_rthx_prim = flags & 1;
    s_rthx_tagged = (flags >> 1) & 1;
    s_rthx_backdrop = (flags >> 2) & 3;
}

void gl_rth_set_composite(int flat_backdrop, int viewport_w, int full_composite)
{
    s_rths_flat_bd = flat_backdrop;
    s_rths_vp_w = viewport_w;
    s_rths_bg_full = full_composite;
}

int gl_rth_record_word(u16 id, u32 value)
{
    // A null result means the ring did not take the record; nothing is committed then and the
    // caller gets 0.
    void* p = rt_cmd_begin(id, 0, 4);
    if (!p)
        return 0;
    std::memcpy(p, &value, 4);
    rt_cmd_commit();
    return 1;
}

// ---- Entry points -------------------------------------------------------------------------

int gl_rth_is_render_thread(void) { return s_rth_on && rt_on_render_thread(); }

void gl_rth_acquire(const char* reason)
{
    // Calls on the render thread itself or with the context already held fall through, which lets
    // entry points nest without borrowing twice.
    if (s_rth_on != 1 || rt_on_render_thread() || rt_held())
        return;
    // The borrow has to come first: the steps below draw with the context and read an image the
    // render thread writes.
    rt_acquire(reason);
    // A plan cannot go on without the context: its held real frame is shown now, and the frame
    // being captured is cut.
    if (s_fg_on.load(std::memory_order_relaxed)) {
        if (s_fg_pending)
            fg_present_real();
        s_fg_broken = 1;
    }
    // The GPU core streams uploads into the public image itself and GPU drawing is read back
    // on demand, so only native replacement mode (the render thread's image is the truth)
    // copies it over.
    if (s_hd_native_authority)
        std::memcpy(s_rth_vram_pub, s_rth_vram_priv, RTH_VRAM_BYTES);
    point_users_at(s_rth_vram_pub);
}

void gl_renderer_render_thread_sync(const char* reason) { gl_rth_acquire(reason); }

int rth_record_mode(void)
{
    if (s_rth_on != 1 || rt_on_render_thread() || rt_held())
        return 0;
    // A 24-bit display is handled directly, so the context is borrowed here and the caller is told
    // not to record.
    if (gpu_display_is_depth24()) {
        gl_rth_acquire("depth24");
        return 0;
    }
    // The wide fast path's inputs from the widescreen engine reach the render thread as a
    // command whenever they change; it never reads the engine itself.
    if (s_rthm_wide_w > 0) {
        const int flat = gpu_ws_nw_flat_backdrop_enabled() != 0, vp = gpu_ws_netplay_local_viewport_width();
        const int full = gpu_ws_background_requires_full_composite() != 0;
        if (flat != s_rthe_flat_bd || vp != s_rthe_vp_w || full != s_rthe_bg_full) {
            const int v[3] = {flat, vp, full};
            // The record goes in ahead of the caller's own command, so replay sees the new values
            // first. The sent values are updated only once the ring accepts it, so a refusal is
            // retried on the next call.
            if (void* p = rt_cmd_begin(33, 0, sizeof v)) {
                std::memcpy(p, v, sizeof v);
                rt_cmd_commit();
                s_rthe_flat_bd = flat;
                s_rthe_vp_w = vp;
                s_rthe_bg_full = full;
            }
        }
    }
    return 1;
}

int gl_renderer_render_thread_start(int max_frames)
{
    if (s_rth_on)
        return 1;
    if (!s_vram || !eligible())
        return 0;
    u16* priv = static_cast<u16*>(std::malloc(RTH_VRAM_BYTES));
    if (!priv)
        return 0;
    // Pending uploads are finished before the copy, so both images start from settled contents.
    gl_renderer_flush_cpu_uploads();
    std::memcpy(priv, s_vram, RTH_VRAM_BYTES);
    s_rth_vram_pub = s_vram;
    s_rth_vram_priv = priv;
    gl_rth_seed_mirror();
    s_rthe_flat_bd = s_rthe_vp_w = s_rthe_bg_full = -1; // the first recording sends command 33
    gl_rth_set_composite(0, 0, 0);
    s_rth_presents = s_rth_presents_stale = 0;
    s_prev_dropped = 0;
    // The ring numbers its records from 1 again: a peek finished by the thread before would
    // otherwise count the new thread's first tickets as done before they have run.
    s_peek_done.store(0, std::memory_order_relaxed);
    point_users_at(priv);
    // Set before rt_start because gl_rth_is_render_thread depends on it and the new thread may run
    // at once.
    s_rth_on = 1;
    pt_begin();
    // Requests are clamped to 1 through 8: 0 becomes 1 and 12 becomes 8.
    const int n = max_frames < 1 ? 1 : max_frames > 8 ? 8 : max_frames;
    const RtConfig cfg{RTH_RING_BYTES, n, rth_exec, rth_ctx, nullptr, fg_tick};
    if (rt_start(&cfg)) {
        gr_refresh_backend();
        return 1;
    }
    // A failed start is undone in reverse, and the users leave the private image before it is
    // freed.
    pt_end();
    s_rth_on = 0;
    point_users_at(s_rth_vram_pub);
    std::free(priv);
    s_rth_vram_priv = nullptr;
    return 0;
}

void gl_renderer_render_thread_stop(void)
{
    if (!s_rth_on)
        return;
    // Sampled before the ring stops, because it decides which image is current: the public one
    // when the context was borrowed, the private one otherwise.
    const int held = rt_held();
    rt_stop(); // pending peeks run before the thread ends: the ring drains first
    rthf_forget();
    pt_end();
    if (!held)
        std::memcpy(s_rth_vram_pub, s_rth_vram_priv, RTH_VRAM_BYTES);
    s_rth_on = 0;
    // All users must be off the private image before the free below.
    point_users_at(s_rth_vram_pub);
    std::free(s_rth_vram_priv);
    s_rth_vram_priv = nullptr;
    gr_refresh_backend();
}

int gl_renderer_render_thread_active(void) { return s_rth_on; }



void gl_renderer_render_thread_frame_boundary(void)
{
    if (s_rth_on != 1)
        return;
    const int fg_on = int(s_fg_on.load(std::memory_order_relaxed));
    const double guest_hz = s_fg_guest_hz.load(std::memory_order_relaxed);
    // The pacing check gets one and two guest frame times, about 16.7 and 33.3 ms at 60 Hz.
    // Requiring a rate above 1 also keeps the division away from zero.
    if (fg_on && guest_hz > 1 && fg_pace_note(&s_fg_pace, fg_now_s(rt_now_ns()), 1 / guest_hz, 2 / guest_hz))
        s_fg_late.store(1);
    const int ok = eligible();
    if (rt_held()) {
        if (!ok)
            return rt_frame_end();
        // The release comes last: once it happens the render thread may draw, so the private
        // image, the pointers and the mirrors must already be up to date.
        std::memcpy(s_rth_vram_priv, s_rth_vram_pub, RTH_VRAM_BYTES);
        point_users_at(s_rth_vram_priv);
        gl_rth_seed_mirror();
        rt_release();
    } else if (!ok) {
        gl_rth_acquire("ineligible");
    }
    // The marker is recorded before the frame ends, and only when a measurement or frame
    // generation needs it. With the context still borrowed it is left out.
    if (!rt_held() && (s_rthf_want || fg_on))
        gl_rth_record_word(37, 0);
    rt_frame_end();
}

int rth_record_present(int command, int argc, const u32* args)
{
    const GlOverlayProviders& o = *gl_overlay_providers();
    // The order fixes the image indices and must match the replay callbacks, where 0 is the OSD
    // and 3 the menu.
    int (*const query[4])(const u32**, int*, int*) = {o.osd, o.volume, o.rewind, o.menu};
    const int needs = o.needs_present ? o.needs_present() : 0;
    const u32* px[4] = {};
    int w[4] = {}, h[4] = {}, flags = 0;
    u64 bytes = 80;
    for (int i = 0; i < 4; i++) {
        const u32* p = nullptr;
        int iw = 0, ih = 0;
        // An overlay is included only if its provider reports success, gives pixels and has a
        // positive size; otherwise its flag bit and dimensions stay zero.
        if (query[i] && query[i](&p, &iw, &ih) && p && iw > 0 && ih > 0) {
            px[i] = p;
            w[i] = iw;
            h[i] = ih;
            flags |= 1 << i;
            bytes += u64(iw) * u64(ih) * 4;
        }
    }
    const float slide = o.rewind_slide ? o.rewind_slide() : 0.0f;
    // The total is summed in 64 bits so large images cannot wrap it, and anything above 0x7FFFFFFF
    // is refused. A lone 320 by 240 menu needs 80 + 307200 = 307280 bytes.
    u8* p = bytes <= 0x7FFFFFFF ? static_cast<u8*>(rt_cmd_begin(u16(command), 0, u32(bytes))) : nullptr;
    if (!p)
        return 0;
    u32 head[20] = {};
    head[0] = u32(needs);
    head[1] = u32(flags);
    for (int i = 0; i < 4; i++) {
        head[2 + i] = u32(w[i]);
        head[6 + i] = u32(h[i]);
    }
    std::memcpy(&head[10], &slide, 4);
    // At most eight arguments fit in words 11 to 18, and word 19 holds the number kept.
    for (int i = 0; i < argc && i < 8; i++)
        head[11 + i] = args[i];
    head[19] = u32(argc < 8 ? argc : 8);
    std::memcpy(p, head, 80);
    size_t off = 80;
    for (int i = 0; i < 4; i++)
        if (px[i]) {
            const size_t n = size_t(w[i]) * size_t(h[i]) * 4;
            // The pixels are copied because replay happens later, when the provider's buffer may
            // have changed.
            std::memcpy(p + off, px[i], n);
            off += n;
        }
    rt_cmd_commit();
    // Reached only after the ring has taken the present, so a refused one leaves this and the
    // counter to the caller's direct path.
    host_osd_present_done();
    s_rth_presents++;
    return 1;
}

u32 gl_renderer_fbo_peek_deferred(int x, int y, int w, int h, u16* out)
{
    if (rth_record_mode()) {
        u8* p = static_cast<u8*>(rt_cmd_begin(34, 0, 24));
        if (p) {
            const u32 head[4] = {u32(x), u32(y), u32(w), u32(h)};
            std::memcpy(p, head, 16);
            // Only the address travels, so the output buffer must stay alive until the ticket is
            // ready or waited for.
            std::memcpy(p + 16, &out, 8);
            // The record header sits directly before its payload. The number is read before the
            // commit, while the record still belongs to this thread.
            const u32 ticket = reinterpret_cast<const RtRecord*>(p)[-1].seq;
            rt_cmd_commit();
            return ticket;
        }
    }
    return gl_renderer_fbo_peek(x, y, w, h, out) ? u32(GL_PEEK_DONE) : 0u;
}

int gl_renderer_fbo_peek_ready(u32 ticket)
{
    if (ticket == GL_PEEK_DONE)
        return 1;
    // Ticket 0 stands for a peek that failed, so it never becomes ready. For other tickets the
    // signed difference below survives wraparound: done 5 against ticket 7 gives -2, not ready,
    // while done 2 against 0xFFFFFFFE gives 4, ready.
    if (!ticket)
        return 0;
    // Sequence numbers grow by one per record; a ticket is done once the render thread has
    // published it or a later peek (the ring replays in order), or once the thread stopped.
    return !s_rth_on || s32(s_peek_done.load(std::memory_order_acquire) - ticket) >= 0;
}

void gl_renderer_fbo_peek_wait(u32 ticket)
{
    if (gl_renderer_fbo_peek_ready(ticket))
        return;
    // Draining replays everything recorded so far, which includes the peek behind any earlier
    // ticket.
    rt_drain();
}

int gl_renderer_render_thread_json(char* buf, int size)
{
    if (!buf || size < 1)
        return 0;
    RtStats st{};
    rt_get_stats(&st);
    size_t at = 0;
    const size_t n = size_t(size);
    // Times are kept in nanoseconds and divided by 1e6 for milliseconds, so 2,500,000 prints as
    // 2.500.
    int ok = put(buf, n, &at,
                 "\"active\":%d,\"held\":%d,\"max_frames\":%d,\"records\":%llu,\"bytes\":%llu,"
                 "\"frames_produced\":%llu,\"frames_consumed\":%llu,\"presents\":%llu,\"presents_stale\":%llu,"
                 "\"acquires\":%llu,\"releases\":%llu,\"oversize\":%llu,\"backpressure_waits\":%llu,"
                 "\"backpressure_ms\":%.3f,\"ring_full_waits\":%llu,\"ring_full_ms\":%.3f,\"acquire_ms\":%.3f,"
                 "\"render_busy_ms\":%.3f,\"render_idle_ms\":%.3f,\"ring_high_water\":%llu,\"recent_acquires\":[",
                 int(s_rth_on), st.held, st.max_frames_ahead, (unsigned long long)st.records,
                 (unsigned long long)st.bytes, (unsigned long long)st.frames_produced,
                 (unsigned long long)st.frames_consumed, (unsigned long long)s_rth_presents,
                 (unsigned long long)s_rth_presents_stale, (unsigned long long)st.acquires,
                 (unsigned long long)st.releases, (unsigned long long)st.oversize,
                 (unsigned long long)st.frames_ahead_waits, st.frames_ahead_wait_ns / 1e6,
                 (unsigned long long)st.ring_full_waits, st.ring_full_wait_ns / 1e6, st.acquire_wait_ns / 1e6,
                 st.render_busy_ns / 1e6, st.render_idle_ns / 1e6, (unsigned long long)st.ring_high_water);
    RtAcquireEvent ev[16];
    const int ne = rt_acquire_events(ev, 16);
    // At most 16 borrow events are listed, and the loop ends at the first one that does not fit.
    for (int i = 0; ok && i < ne; i++)
        ok = put(buf, n, &at, "%s{\"frame\":%llu,\"wait_us\":%.1f,\"reason\":\"%s\"}", i ? "," : "",
                 (unsigned long long)ev[i].frame, ev[i].wait_ns / 1e3, ev[i].reason);
    // The trailing comma is needed because the present thread's member is appended straight after
    // it.
    ok = ok && put(buf, n, &at, "],");
    if (ok) {
        const int m = gl_renderer_present_thread_json(buf + at, int(n - at));
        ok = m > 0;
        at += size_t(m);
    }
    if (!ok) {
        // A result that does not fit is blanked, so the caller never sees half a JSON text.
        buf[0] = 0;
        return 0;
    }
    return int(at);
}
