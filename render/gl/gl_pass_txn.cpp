// Render-pass transactions on the OpenGL side: whether each kind may run now, the common
// begin (checks, the display and capture rectangles, the generation or stereo staging, the
// backups, the verification readbacks) and the ends of a generated-image pass and a local
// view. Every entry point first takes the context back from the render thread.
#include <cstring>

#include "render/gl/gl_pass_internal.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/render_pass.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/gpu/gpu.h"

// s_pass_active is set as begin_common succeeds, and the ends test it before doing any work.
// s_pass_local marks the passes that gl_renderer_local_view_end accepts.
int s_pass_active, s_pass_local;
u64 s_local_commits;
int s_pass_x, s_pass_y, s_pass_w, s_pass_h;
RenderPassBeginDiag s_pass_begin_diag;

namespace {

u32 s_pass_leaks;

int basics_missing(void) { return !s_ctx || !s_raster_ok; }

// Passes other than generated images also need the scaled surface and a display that is not in
// 24-bit depth.
int surface_missing(void) { return basics_missing() || !s_hr_fbo || gpu_display_is_depth24(); }

// The diagnostics are filled before the first check, so a refused begin can still be explained.
// s_pass_active is set only after the last step that can refuse. The result is 1 when the pass is
// open and 0 when refused.
int begin_common(int kind, int x, int y, int w, int h, int capture, u32 span, int may_reuse)
{
    RenderPassBeginDiag& d = s_pass_begin_diag;
    d = RenderPassBeginDiag{};
    GlInterpPassView iv;
    interp_pass_view(&iv);
    d.status = u32(pass_availability(kind));
    d.active = s_pass_active;
    d.open_gen = capture;
    d.hr_scale = s_hr_scale;
    d.out_scale = s_out_scale;
    d.source_path = iv.path;
    d.requested_w = iv.w;
    d.requested_h = iv.h;
    d.generation = -1;
    s_pass_stage = nullptr;
    int slot = s_pgen_write;
    if (kind == GL_PASS_GEN && capture) {
        // The slot's flags are recorded here, before pass_gen_start initialises it again, so they
        // describe the generation being replaced.
        slot = pass_gen_choose_slot();
        d.generation = slot;
        d.valid = s_pgen[slot].in_use;
        d.promoted = s_pgen[slot].complete;
    }
    auto refuse = [&](const char* why) {
        d.reason = why;
        d.resource = s_pass_stage;
        return 0;
    };
    if (d.status)
        return refuse("gl_status");
    if (s_pass_active)
        return refuse("gl_active");
    // The rectangle must fit the 1024x512 VRAM without wrapping: x = 704 with w = 320 ends at
    // exactly 1024 and passes, while x = 705 is refused.
    if (w < 1 || h < 1 || x < 0 || y < 0 || x + w > 1024 || y + h > 512)
        return refuse("rect_range");
    s_pass_allocs_begin = s_pass_allocs;
    // Pending drawing has to land before the backup is taken. Otherwise it would be missing from
    // the copy and be drawn later as part of the pass.
    pass_flush_drawing();

    GLuint wide_fbo = 0;
    if (iv.path == 1 && glw::g_wide_w > 0) {
        // A base without a wide surface gives a negative slot; wide_fbo then stays 0 and the pass
        // uses the scaled surface.
        const int ws = wide_slot_of_base(x);
        wide_fbo = ws >= 0 ? s_wide_fbo[ws] : 0;
    }
    GlPassRect disp = {x, y, w, h, wide_fbo != 0};
    if (kind == GL_PASS_GEN && !wide_fbo && s_present_crop_w > 0 && s_present_crop_h > 0) {
        disp = {x + s_present_crop_dx, y + s_present_crop_dy, s_present_crop_w, s_present_crop_h, 0};
        // The crop must lie inside the pass rectangle. For x = 0 and w = 320, an offset of 8 with
        // a crop width of 304 ends at 312 and fits.
        if (s_present_crop_dx < 0 || s_present_crop_dy < 0 || disp.x + disp.w > x + w || disp.y + disp.h > y + h)
            return refuse("present_crop");
    }
    const int S = s_hr_scale > 0 ? s_hr_scale : 1;
    d.capture_w = S * (wide_fbo ? glw::g_wide_w : disp.w);
    d.capture_h = S * disp.h;
    d.wide = disp.wide;
    // This copies the rectangle as raw values, so the order of GlPassRect's members is part of
    // what the diagnostics report.
    std::memcpy(d.generation_rect, &disp, sizeof d.generation_rect);

    if (kind == GL_PASS_STEREO || kind == GL_PASS_LOCAL_PAIR) {
        stereo_stage_rect(x, y, w, h);
    } else if (kind == GL_PASS_GEN && capture) {
        // The images must have the size temporal blending works with, as the capture is to stand
        // in for its frames.
        if (d.capture_w != iv.w || d.capture_h != iv.h)
            return refuse("capture_size");
        // The reservation comes before s_pgen_write moves, so a failure here leaves the previous
        // write slot in place.
        if (!pass_gen_reserve(slot, 1, d.capture_w, d.capture_h))
            return refuse("generation_reserve");
        s_pgen_write = slot;
        pass_gen_start(slot, disp, int(span), d.capture_w, d.capture_h);
        // The slot also keeps the full pass rectangle, which can be larger than the cropped
        // display. The later passes of the generation are matched against it.
        s_pgen[slot].rect[0] = x;
        s_pgen[slot].rect[1] = y;
        s_pgen[slot].rect[2] = w;
        s_pgen[slot].rect[3] = h;
    } else if (kind == GL_PASS_GEN) {
        const GlPassGeneration& g = s_pgen[s_pgen_write];
        // A pass that does not open a generation must continue one that is in use, incomplete and
        // begun with exactly the same rectangle.
        if (!g.in_use || g.complete || g.rect[0] != x || g.rect[1] != y || g.rect[2] != w || g.rect[3] != h)
            return refuse("generation_state");
    }
    if (const char* why = pass_backup_take(x, y, w, h, wide_fbo, may_reuse))
        return refuse(why);
    s_pass_x = x;
    s_pass_y = y;
    s_pass_w = w;
    s_pass_h = h;
    pass_verify_begin();
    pass_journal_clear();
    s_pass_active = 1;
    // A local pair counts as local only while s_cpu_auth_dual is set; a local view does in each
    // case.
    s_pass_local = kind == GL_PASS_LOCAL_VIEW || (kind == GL_PASS_LOCAL_PAIR && s_cpu_auth_dual);
    d.resource = s_pass_stage;
    return 1;
}

} // namespace

// The result is 0 when the kind may run, 1 when something it needs is missing and 2 when the
// current mode excludes it. Generated images can also give 6, when temporal blending has nothing
// valid yet.
int pass_availability(int kind)
{
    const int forced = pass_refuse_forced();
    if (kind == GL_PASS_GEN) {
        GlInterpPassView iv;
        interp_pass_view(&iv);
        // Writing the rate test as a negated comparison also rejects a NaN rate.
        if (basics_missing() || !iv.enabled || iv.suspended || iv.source != 1 || !(iv.source_hz > 0.0))
            return 1;
        // s_cpu_auth_dual excludes generated images unless netplay passes are enabled.
        if (s_hd_native_authority || (s_cpu_auth_dual && !render_pass_netplay_enabled()) || forced || s_hiw)
            return 2;
        return iv.valid ? 0 : 6;
    }
    if (surface_missing())
        return 1;
    if (forced || s_hiw)
        return 2;
    // A local view needs s_cpu_auth_dual, while stereo below is refused under it. A local pair
    // accepts either state.
    if (kind == GL_PASS_LOCAL_VIEW)
        return s_cpu_auth_dual ? 0 : 2;
    if (kind == GL_PASS_LOCAL_PAIR)
        return s_hd_native_authority ? 2 : 0;
    return glw::g_wide_w > 0 || s_hd_native_authority || s_cpu_auth_dual ? 2 : 0;
}

int gl_renderer_pass_unavailable(void)
{
    gl_rth_acquire("pass_unavailable");
    return pass_availability(GL_PASS_GEN);
}

int gl_renderer_pass_ready(void)
{
    gl_rth_acquire("pass_ready");
    return pass_availability(GL_PASS_GEN) == 0;
}

int gl_renderer_stereo_unavailable(void)
{
    gl_rth_acquire("stereo_unavailable");
    return pass_availability(GL_PASS_STEREO);
}

int gl_renderer_local_view_unavailable(void)
{
    gl_rth_acquire("local_view_unavailable");
    return pass_availability(GL_PASS_LOCAL_VIEW);
}

int gl_renderer_local_pair_unavailable(void)
{
    gl_rth_acquire("local_pair_unavailable");
    return pass_availability(GL_PASS_LOCAL_PAIR);
}

int gl_renderer_pass_begin(int x, int y, int w, int h, int open_generation, u32 plan_period, int may_reuse)
{
    gl_rth_acquire("pass_begin");
    return begin_common(GL_PASS_GEN, x, y, w, h, open_generation, plan_period, may_reuse);
}

int gl_renderer_stereo_begin(int x, int y, int w, int h, int may_reuse)
{
    gl_rth_acquire("stereo_begin");
    return begin_common(GL_PASS_STEREO, x, y, w, h, 0, 0, may_reuse);
}

int gl_renderer_local_pair_begin(int x, int y, int w, int h, int may_reuse)
{
    gl_rth_acquire("local_pair_begin");
    // The CPU side is brought up to date before the pass opens, and only when the begin is not
    // already bound to be refused.
    if (!s_pass_active && pass_availability(GL_PASS_LOCAL_PAIR) == 0)
        ensure_cpu();
    return begin_common(GL_PASS_LOCAL_PAIR, x, y, w, h, 0, 0, may_reuse);
}

int gl_renderer_local_view_begin(int x, int y, int w, int h)
{
    gl_rth_acquire("local_view_begin");
    return begin_common(GL_PASS_LOCAL_VIEW, x, y, w, h, 0, 0, 0);
}

void gl_renderer_pass_end(u32 alpha_q16, int commit)
{
    gl_rth_acquire("pass_end");
    if (!s_pass_active)
        return;
    pass_flush_drawing();
    // Phase 0 is not appended, because image 0 was captured from the display when the generation
    // opened. The append must precede the restore, which removes the pass's picture.
    if (commit && alpha_q16)
        pass_gen_append(alpha_q16);
    pass_restore(0);
}

int gl_renderer_local_view_end(int commit)
{
    gl_rth_acquire("local_view_end");
    if (!s_pass_active || !s_pass_local)
        return 0;
    pass_flush_drawing();
    // A commit keeps the pass's colour in the scaled surface; otherwise the rectangle returns to
    // its state at begin. Both count as success.
    pass_restore(commit);
    if (commit)
        s_local_commits++;
    return 1;
}

void gl_renderer_pass_begin_diag(RenderPassBeginDiag* out)
{
    gl_rth_acquire("pass_begin_diag");
    if (out)
        *out = s_pass_begin_diag;
}

u32 gl_renderer_pass_leaks(void)
{
    gl_rth_acquire("pass_leaks");
    return s_pass_leaks;
}

void gl_renderer_pass_note_leak(void) { s_pass_leaks++; }

int gl_renderer_pass_verify_vram(void)
{
    gl_rth_acquire("pass_verify_vram");
    return s_pv_ok;
}

u64 gl_renderer_pass_journaled(void)
{
    gl_rth_acquire("pass_journaled");
    return s_pj_total;
}

u64 gl_renderer_pass_backups_reused(void)
{
    gl_rth_acquire("pass_backups_reused");
    return s_pb_reused;
}

u64 gl_renderer_pass_local_commits(void)
{
    gl_rth_acquire("pass_local_commits");
    return s_local_commits;
}

int gl_renderer_pass_active(void) { return s_pass_active; }
