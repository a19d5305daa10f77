// Stereo pairs: each eye is a render pass whose result is captured into the staging record's
// eye texture; a pair with both eyes of one size is published by swapping the staging and
// shown records, optionally dumped as PNGs (left, right, side by side), and shown by the VRAM
// presenter side by side. The same presentation switch selects the shared local pair: the
// window's picture drawn twice side by side in an 8:3 area.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_png.h"
#include "host/host_video_timing.h"
#include "render/gl/gl_pass_internal.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_render_thread.h"
#include "runtime/core/cpu/psx_clock.h"

namespace {

// One record holds a whole pair: a texture, framebuffer and size for each eye, the pass rectangle,
// and the data given at publish. Two records exist, so the shown pair stays intact while the next
// one's eyes are captured.
struct StereoPair {
    GLuint tex[2], fbo[2];
    int w[2], h[2];
    s32 rect[4];
    // Bit n is set once eye n has been captured, so 3 means both eyes are present.
    u32 mask;
    u64 pair_id, guest_cycle;
    u8 description[16];
    u64 value;
};

StereoPair s_stereo_pair[2];
// Mode 0 shows no pair, 1 shows stereo pairs and 2 selects the shared local pair. The valid flag
// belongs to whichever record s_stereo_current names.
int s_stereo_current, s_stereo_valid, s_stereo_mode;
u64 s_stereo_presents;
char s_stereo_dump_dir[400];
int s_stereo_dump_left;
RenderStereoCapture s_stereo_captures[100];
int s_stereo_capture_count;
GLuint s_local_shared_tex;
int s_local_shared_w, s_local_shared_h;

// The index is worked out at each call, so the same call names the other record after a publish. A
// reference taken earlier keeps naming the record it was taken from.
StereoPair& staging(void) { return s_stereo_pair[1 - s_stereo_current]; }

// Only the flags go; the textures, framebuffers and sizes stay in both records for later captures.
void forget_pairs(void)
{
    s_stereo_valid = 0;
    s_stereo_pair[0].mask = s_stereo_pair[1].mask = 0;
}

void read_eye(const StereoPair& p, int eye, u8* rgb)
{
    // Rows are read tightly packed because the PNG buffers hold exactly 3 * w bytes per row. With
    // GL's default alignment of 4, a width of 321 would give rows of 964 bytes instead of 963 and
    // overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, p.tex[eye]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// Eye 0's size is used for both eyes, which holds because publish refuses a pair of unequal sizes.
// If an allocation fails, nothing is written and the pair does not count against the armed number.
void dump_pair(const StereoPair& p)
{
    const size_t w = size_t(p.w[0]), h = size_t(p.h[0]);
    u8* left = static_cast<u8*>(std::malloc(w * h * 3));
    u8* right = static_cast<u8*>(std::malloc(w * h * 3));
    u8* both = static_cast<u8*>(std::malloc(w * h * 6));
    if (left && right && both) {
        read_eye(p, 0, left);
        read_eye(p, 1, right);
        char path[512];
        const unsigned long long n = (unsigned long long)p.pair_id;
        std::snprintf(path, sizeof path, "%s/p%06llu_%s.png", s_stereo_dump_dir, n, "left");
        png_write_rgb_file(path, left, u32(w), u32(h));
        std::snprintf(path, sizeof path, "%s/p%06llu_%s.png", s_stereo_dump_dir, n, "right");
        png_write_rgb_file(path, right, u32(w), u32(h));
        // Each output row is 6 * w bytes: the left eye's 3 * w bytes, then the right eye's. At w =
        // 320 the right half starts at byte 960.
        for (size_t row = 0; row < h; row++) {
            std::memcpy(both + row * w * 6, left + row * w * 3, w * 3);
            std::memcpy(both + row * w * 6 + w * 3, right + row * w * 3, w * 3);
        }
        std::snprintf(path, sizeof path, "%s/p%06llu_sbs.png", s_stereo_dump_dir, n);
        png_write_rgb_file(path, both, u32(2 * w), u32(h));
        if (s_stereo_capture_count < 100) {
            RenderStereoCapture& c = s_stereo_captures[s_stereo_capture_count++];
            c.pair_id = p.pair_id;
            c.guest_cycle = p.guest_cycle;
            c.width = s32(w);
            c.height = s32(h);
            std::memcpy(c.description, p.description, sizeof c.description);
            c.value = p.value;
        }
        s_stereo_dump_left--;
    }
    std::free(left);
    std::free(right);
    std::free(both);
}

} // namespace

void stereo_stage_rect(int x, int y, int w, int h)
{
    StereoPair& p = staging();
    p.rect[0] = x;
    p.rect[1] = y;
    p.rect[2] = w;
    p.rect[3] = h;
}

int stereo_shown_eye(int eye, GLuint* fbo, GLuint* tex, int* w, int* h)
{
    // The outputs are left untouched on refusal, so a caller must test the result before reading
    // them.
    if (!s_stereo_valid || eye < 0 || eye > 1)
        return 0;
    const StereoPair& p = s_stereo_pair[s_stereo_current];
    *fbo = p.fbo[eye];
    *tex = p.tex[eye];
    *w = p.w[eye];
    *h = p.h[eye];
    return 1;
}

int stereo_shown_pair(u64* pair_id, u64* guest_cycle)
{
    if (!s_stereo_valid)
        return 0;
    *pair_id = s_stereo_pair[s_stereo_current].pair_id;
    *guest_cycle = s_stereo_pair[s_stereo_current].guest_cycle;
    return 1;
}

void stereo_forget(void)
{
    // The GL names are dropped without deletion, since this runs when the context that owned them
    // is gone. The presentation mode and the dump state are kept.
    std::memset(s_stereo_pair, 0, sizeof s_stereo_pair);
    s_stereo_valid = 0;
    s_local_shared_tex = 0;
    s_local_shared_w = s_local_shared_h = 0;
}

// Ends the open pass whatever happens to the eye: each path past the active test calls
// pass_restore(0). The result is 1 for a captured eye or a deliberate discard, and 0 for a commit
// that could not be captured.
int gl_renderer_stereo_end(u32 eye, int commit)
{
    gl_rth_acquire("stereo_end");
    if (!s_pass_active)
        return 0;
    pass_flush_drawing();
    const u64 S = u64(s_hr_scale > 0 ? s_hr_scale : 1);
    // The bound counts 16 bytes per scaled pixel, in 64 bits so that the product cannot wrap. At S
    // = 4 a 320x240 pass gives 1280 * 960 * 16 = 19660800, well under the limit of 268435456.
    const u64 bytes = S * u64(s_pass_w) * S * u64(s_pass_h) * 16;
    if (eye <= 1 && commit && bytes <= 268435456ull) {
        StereoPair& p = staging();
        const int made = pass_make_color_fbo(&p.tex[eye], nullptr, &p.fbo[eye], &p.w[eye], &p.h[eye],
                                             int(S) * s_pass_w, int(S) * s_pass_h, GL_RGBA8, GL_RGBA,
                                             GL_UNSIGNED_BYTE);
        if (made) {
            // Older errors are cleared first, so the check after the capture reports only what the
            // capture raised.
            gl_discard_errors();
            pass_capture_into(p.tex[eye], {s_pass_x, s_pass_y, s_pass_w, s_pass_h, 0});
            if (glGetError() == GL_NO_ERROR) {
                // The eye must be copied out before the restore, which puts back what lay under
                // the rectangle. The bit is set only once the copy has raised no error.
                p.mask |= 1u << eye;
                pass_restore(0);
                return 1;
            }
        }
    }
    gl_discard_errors();
    pass_restore(0);
    return commit == 0;
}

int gl_renderer_stereo_publish(u64 pair_id, u64 guest_cycle, const s32 views[2][3])
{
    gl_rth_acquire("stereo_publish");
    StereoPair& p = staging();
    // Both eyes must be captured with equal, non-zero sizes. The dump and the presenter rely on
    // this.
    if (p.mask != 3u || p.w[0] != p.w[1] || p.h[0] != p.h[1] || !p.w[0] || !p.h[0])
        return 0;
    p.pair_id = pair_id;
    p.guest_cycle = guest_cycle;
    // The views are 2 * 3 values of 4 bytes, 24 in all. The first 16 bytes go to description and
    // the last 8, the final two values of the second view, to value. Without views both are zero.
    u8 bytes[24] = {};
    if (views)
        std::memcpy(bytes, views, sizeof bytes);
    std::memcpy(p.description, bytes, sizeof p.description);
    std::memcpy(&p.value, bytes + 16, sizeof p.value);
    // After the swap p still refers to the record just published, which is now the shown one, so
    // the dump below reads the right pair. The record that becomes staging keeps its old mask
    // until gl_renderer_stereo_stage_reset clears it.
    s_stereo_current = 1 - s_stereo_current;
    s_stereo_valid = 1;
    if (s_stereo_dump_left > 0)
        dump_pair(p);
    return 1;
}

// Clears the staging mask, so that the next publish needs two fresh captures and cannot pass on
// bits left from an earlier pair.
void gl_renderer_stereo_stage_reset(void)
{
    gl_rth_acquire("stereo_stage_reset");
    staging().mask = 0;
}

void gl_renderer_stereo_reset(void)
{
    gl_rth_acquire("stereo_reset");
    forget_pairs();
    s_stereo_mode = 0;
    s_stereo_dump_left = 0;
    s_stereo_capture_count = 0;
    s_stereo_presents = 0;
}

int gl_renderer_stereo_set_presentation(u32 mode)
{
    gl_rth_acquire("stereo_set_presentation");
    // Mode 2 is refused here because only gl_renderer_local_pair_set_presentation selects it.
    if (mode > 1)
        return 0;
    s_stereo_mode = int(mode);
    return 1;
}

int gl_renderer_local_pair_set_presentation(int mode)
{
    gl_rth_acquire("local_pair_set_presentation");
    const int next = mode ? 2 : 0;
    // Pairs are dropped only on entering or leaving mode 2, so a pair captured for one use is not
    // shown by the other. Repeating the current setting keeps the shown pair.
    if ((next == 2) != (s_stereo_mode == 2))
        forget_pairs();
    s_stereo_mode = next;
    return 1;
}

void gl_renderer_stereo_diag(RenderStereoDiag* out)
{
    gl_rth_acquire("stereo_diag");
    if (!out)
        return;
    *out = RenderStereoDiag{};
    // The record's fields are reported even when no pair is shown, so valid has to be read along
    // with them.
    const StereoPair& p = s_stereo_pair[s_stereo_current];
    out->pair_id = p.pair_id;
    out->guest_cycle = p.guest_cycle;
    out->presents = s_stereo_presents;
    out->valid = s_stereo_valid;
    out->staging_mask = s32(staging().mask);
    out->mode = s_stereo_mode;
    out->left_w = p.w[0];
    out->left_h = p.h[0];
}

void gl_renderer_stereo_dump_arm(const char* folder, int pairs)
{
    gl_rth_acquire("stereo_dump_arm");
    // A missing folder, an empty one or a count below 1 disarms the dump, while the capture
    // records already taken stay readable.
    if (!folder || !folder[0] || pairs <= 0) {
        s_stereo_dump_left = 0;
        return;
    }
    std::snprintf(s_stereo_dump_dir, sizeof s_stereo_dump_dir, "%s", folder);
    // The cap matches the 100 entries of s_stereo_captures: a request for 250 pairs arms 100.
    s_stereo_dump_left = pairs < 100 ? pairs : 100;
    s_stereo_capture_count = 0;
}

int gl_renderer_stereo_capture_records(RenderStereoCapture* out, int max)
{
    gl_rth_acquire("stereo_capture_records");
    if (!out)
        return 0;
    // A negative max becomes 0, so the size passed to memcpy cannot turn into a huge unsigned
    // value.
    const int n = s_stereo_capture_count < max ? s_stereo_capture_count : (max > 0 ? max : 0);
    std::memcpy(out, s_stereo_captures, sizeof *out * size_t(n));
    return n;
}

// ---- Presentation --------------------------------------------------------------------------

int stereo_present_pair(int x, int y, int w, int h)
{
    if (!s_stereo_valid || !s_stereo_mode || s_pass_active)
        return 0;
    const StereoPair& p = s_stereo_pair[s_stereo_current];
    const u64 period = g_psx_vblank_cycles ? g_psx_vblank_cycles : 564480;
    // The first test rejects a pair stamped later than the present cycle, which also keeps the
    // unsigned subtraction from wrapping. The second drops a pair older than 24 periods, 13547520
    // cycles with the fallback period.
    if (p.guest_cycle > psx_cycle_count || psx_cycle_count - p.guest_cycle > 24 * period)
        return 0;
    // The display must have the size the pair was captured for, at the current scale: a 320-pixel
    // display at scale 4 needs eyes 1280 wide. The position is not compared.
    if (w != p.rect[2] || h != p.rect[3] || p.w[0] != w * (s_hr_scale > 0 ? s_hr_scale : 1))
        return 0;
    if (pass_availability(s_stereo_mode == 2 ? GL_PASS_LOCAL_PAIR : GL_PASS_STEREO) != 0)
        return 0;
    int W = 0, H = 0;
    if (!present_window_size(&W, &H))
        return 0;
    // Two pictures side by side need twice the aspect. With 4:3 in a 1920x1080 window the fit is
    // 1920x720 at y = 180, so each eye gets 960x720.
    const GlFit v = s_stereo_mode == 2 ? present_fit_aspect(W, H, 8, 3)
                                       : present_fit_aspect(W, H, 2 * s_aspect_num, s_aspect_den);
    present_clear_window(W, H);
    // With an odd width the right eye takes the extra pixel, so the halves still fill the area.
    const int left_w = v.w / 2;
    if (left_w == p.w[0] && v.w - left_w == p.w[1] && v.h == p.h[0] && s_present_gamma == 1.0f && !s_scanline_on) {
        // Each eye lands pixel for pixel: a blit (turned upright) is the quad's picture.
        glDisable(GL_SCISSOR_TEST);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        for (int eye = 0; eye < 2; eye++) {
            const int dx = v.x + eye * left_w;
            p_glBindFramebuffer(GL_READ_FRAMEBUFFER, p.fbo[eye]);
            // The destination's y range runs from top to bottom, which is what turns the picture
            // over during the blit.
            p_glBlitFramebuffer(0, 0, p.w[eye], p.h[eye], dx, v.y + v.h, dx + p.w[eye], v.y, GL_COLOR_BUFFER_BIT,
                                GL_NEAREST);
        }
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        present_target_quad(p.tex[0], float(p.w[0]), float(p.h[0]), 0, 0, p.w[0], p.h[0], 0, v.x, v.y, left_w, v.h,
                            1, 1, 1);
        present_target_quad(p.tex[1], float(p.w[1]), float(p.h[1]), 0, 0, p.w[1], p.h[1], 0, v.x + left_w, v.y,
                            v.w - left_w, v.h, 1, 1, 1);
    }
    pres_record(5, p.rect[0], p.rect[1], p.rect[2], p.rect[3], v.x, v.y, v.w, v.h);
    hold_capture_drawable();
    gl_swap_marked();
    s_stereo_presents++;
    s_probe_swap++;
    present_dirty_rect(x, y, x + w - 1, y + h - 1, 0);
    if (s_force_present_remaining > 0)
        s_force_present_remaining--;
    // Path 5 matches neither surface presenter's skip test, so the first ordinary present after a
    // pair is drawn even if its source is unchanged.
    s_last_present_path = 5;
    return 1;
}

void local_pair_present_shared(int* x, int* y, int* w, int* h)
{
    if (s_stereo_mode != 2 || !s_win || !s_ctx || s_pass_active)
        return;
    int W = 0, H = 0;
    // The whole picture must lie inside the window, or the copy below would read pixels outside
    // it. On this or any earlier return the caller's rectangle is unchanged.
    if (!present_window_size(&W, &H) || *w <= 0 || *h <= 0 || *x < 0 || *y < 0 || *x + *w > W || *y + *h > H)
        return;
    if (!s_local_shared_tex || s_local_shared_w != *w || s_local_shared_h != *h) {
        if (s_local_shared_tex)
            glDeleteTextures(1, &s_local_shared_tex);
        s_local_shared_tex = make_tex(GL_RGBA8, *w, *h, GL_RGBA, GL_UNSIGNED_BYTE);
        s_local_shared_w = *w;
        s_local_shared_h = *h;
    }
    // The picture is taken from the window itself, so the copy has to come before the clear and
    // before the swap.
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glBindTexture(GL_TEXTURE_2D, s_local_shared_tex);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, *x, *y, *w, *h);
    glBindTexture(GL_TEXTURE_2D, 0);
    present_clear_window(W, H);
    glDisable(GL_BLEND);
    const GlFit a = present_fit_aspect(W, H, 8, 3);
    // The right half is a.w - half wide, so an odd width leaves no gap.
    const int half = a.w / 2;
    present_target_quad(s_local_shared_tex, float(*w), float(*h), 0, 0, *w, *h, 1, a.x, a.y, half, a.h, 0, 0, 1);
    present_target_quad(s_local_shared_tex, float(*w), float(*h), 0, 0, *w, *h, 1, a.x + half, a.y, a.w - half, a.h,
                        0, 0, 1);
    *x = a.x;
    *y = a.y;
    *w = a.w;
    *h = a.h;
}
