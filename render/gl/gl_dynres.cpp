// Dynamic resolution on the OpenGL side: its resources (the 1x copy and two resampling
// programs for what a nearest blit cannot do), the step that reallocates the scaled surface
// at a new internal scale and resamples VRAM into it (the displayed and drawing areas carried
// at full detail, the rest from a 1x down-pick), steps recorded for the render thread as
// command 36, requests applied after the next present, the statistics the host's controller
// reads (under a spin lock) and the host's timing ledger. Callers: the host's controller
// hook, the presenters, the render thread's replay and the context start.
#include "render/gl/gl_dynres.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "render/gl/gl_pass_internal.h"
#include "render/gl/gl_present.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_shader_sources.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/render_thread.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"

int s_dyn_on;
int s_dyn_pending;
u64 s_dyn_ledger[6];

namespace {

GLuint s_dyn_tl_tex, s_dyn_tl_fbo, s_dyn_tl_prog, s_dyn_rs_prog;
GLint s_tl_u_hr = -1, s_tl_u_s = -1;
// The whole-ratio pass and its nearest sampler (whatever filter the source texture has);
// without either, whole up-scales take a nearest framebuffer blit, down-scales and the 1x
// copy their programs.
GLuint s_dyn_seed_prog, s_dyn_seed_sampler;
GLint s_seed_u_src = -1, s_seed_u_rect = -1;
struct RescaleUniforms {
    GLint src, old_scale, inv_new, off, src_off;
} s_rs_u = {-1, -1, -1, -1, -1};

// The display as the recording side saw it when it recorded the step (render thread only).
struct RthDisplay {
    int valid, off, x, y, w, h;
} s_dyn_rth_disp;

// The scaled surface the last step replaced, kept with its allocation scale so that a step
// back needs no new surface (a fresh one costs about as much as the rest of the step).
struct KeptSurface {
    GLuint tex, rb, fbo;
    int scale;
} s_dyn_kept;

GlDynresStats s_dyn_stats;
std::atomic<int> s_dyn_stats_lock;

void stats_lock(void)
{
    while (s_dyn_stats_lock.exchange(1, std::memory_order_acquire))
        ;
}
void stats_unlock(void) { s_dyn_stats_lock.store(0, std::memory_order_release); }

void count_refusal(void)
{
    stats_lock();
    s_dyn_stats.refused++;
    stats_unlock();
}

int timing_on(void) { return psx_switch_on("PSX_DYNRES_TIMING"); }

// Milliseconds since t0 (performance-counter ticks); with timing on the GL queue is finished
// first so that each phase is measured on its own.
double phase_ms(u64 t0)
{
    if (timing_on())
        glFinish();
    const u64 f = gl_renderer_perf_frequency();
    return f ? double(gl_renderer_perf_ticks() - t0) * 1000.0 / double(f) : 0.0;
}

// The drawing state the resampling passes want: all channels, no scissor, blending or stencil.
void plain_pass(GLuint fbo, int x, int y, int w, int h)
{
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindVertexArray(s_empty_vao);
}

void draw_triangle(void)
{
    glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    p_glUseProgram(0);
}

// A texture and framebuffer without a renderbuffer.
void delete_target(GLuint* tex, GLuint* fbo)
{
    GLuint none = 0;
    delete_surface(tex, &none, fbo);
}

// A VRAM rectangle carried at full detail: where it is and where it sits in the scratch.
struct Carried {
    int x, y, w, h, off;
};

// Clipped to VRAM; 0 when nothing is left.
int clip_to_vram(Carried* r)
{
    if (r->x < 0) {
        r->w += r->x;
        r->x = 0;
    }
    if (r->y < 0) {
        r->h += r->y;
        r->y = 0;
    }
    r->w = r->w < 1024 - r->x ? r->w : 1024 - r->x;
    r->h = r->h < 512 - r->y ? r->h : 512 - r->y;
    return r->w > 0 && r->h > 0;
}

// The displayed rectangle and the drawing area (when not inside it), clipped, those that fit
// the scratch side by side at scale cur.
int choose_carried(int cur, Carried out[2])
{
    Carried disp = {0, 0, 0, 0, 0};
    if (gl_rth_is_render_thread()) {
        const RthDisplay& d = s_dyn_rth_disp;
        if (d.valid && !d.off)
            disp = {d.x, d.y, d.w, d.h, 0};
    } else {
        GpuDisplayInfo info;
        gpu_get_display_info(&info);
        if (!info.disabled)
            disp = {info.vram_x, info.vram_y, info.width, info.height, 0};
    }
    const bool has_disp = disp.w > 0 && disp.h > 0;
    const GlDrawArea& a = s_draw_area;
    Carried area = {a.x1, a.y1, a.x2 - a.x1 + 1, a.y2 - a.y1 + 1, 0};
    const bool inside = has_disp && a.x1 >= disp.x && a.y1 >= disp.y && a.x2 + 1 <= disp.x + disp.w &&
                        a.y2 + 1 <= disp.y + disp.h;
    Carried list[2];
    int n = 0;
    if (has_disp)
        list[n++] = disp;
    if (area.w > 0 && area.h > 0 && !inside)
        list[n++] = area;
    const long long limit = s_gl_max_dim;
    int kept = 0, width = 0, height = 0;
    for (int i = 0; i < n; i++) {
        Carried r = list[i];
        if (!clip_to_vram(&r))
            continue;
        const int w = width + r.w, h = height > r.h ? height : r.h;
        if (limit > 0 && (cur * (long long)w > limit || cur * (long long)h > limit))
            continue;
        r.off = width * cur;
        out[kept++] = r;
        width = w;
        height = h;
    }
    if (kept && !scratch_grow(width * cur, height * cur))
        return 0;
    return kept;
}

// The rest of VRAM around the carried rectangles, as disjoint rectangles (bands between
// their top and bottom edges, split around the ones crossing the band): only these need the
// 1x copy, since the carried ones are overwritten by the carry-back.
int uncarried(const Carried* c, int n, Carried out[16])
{
    int ys[6] = {0, 512}, ny = 2;
    for (int i = 0; i < n; i++) {
        ys[ny++] = c[i].y;
        ys[ny++] = c[i].y + c[i].h;
    }
    std::sort(ys, ys + ny);
    int k = 0;
    for (int b = 0; b + 1 < ny; b++) {
        const int y0 = ys[b], y1 = ys[b + 1];
        if (y0 == y1)
            continue;
        int xs[2][2], nx = 0; // the carried columns crossing the band, left to right
        for (int i = 0; i < n; i++)
            if (c[i].y <= y0 && c[i].y + c[i].h >= y1)
                xs[nx][0] = c[i].x, xs[nx++][1] = c[i].x + c[i].w;
        if (nx == 2 && xs[1][0] < xs[0][0])
            std::swap(xs[0], xs[1]);
        int x = 0;
        for (int i = 0; i <= nx; i++) {
            const int end = i < nx ? xs[i][0] : 1024;
            if (end > x)
                out[k++] = {x, y0, end - x, y1 - y0, 0};
            if (i < nx && xs[i][1] > x)
                x = xs[i][1];
        }
    }
    return k;
}

void drop_kept(void)
{
    delete_surface(&s_dyn_kept.tex, &s_dyn_kept.rb, &s_dyn_kept.fbo);
    s_dyn_kept.scale = 0;
}

// Puts a surface allocated at neu in place of the scaled one: the kept surface when it has
// that scale (its depth and stencil cleared as a new one's are), else a new one. The replaced
// surface is kept. 0 when none could be had (the scaled surface unchanged).
int install_surface(int neu)
{
    GLuint tex = 0, rb = 0, fbo = 0;
    if (s_dyn_kept.fbo && s_dyn_kept.scale == neu && hr_clear_depth_stencil(s_dyn_kept.fbo)) {
        tex = s_dyn_kept.tex;
        rb = s_dyn_kept.rb;
        fbo = s_dyn_kept.fbo;
        s_dyn_kept = KeptSurface{};
    } else {
        drop_kept(); // its memory may be what the new surface needs
        if (neu == g_gl_test_fail_hr_scale || !hr_alloc_surface(neu, &tex, &rb, &fbo))
            return 0;
    }
    s_dyn_kept = {s_hr_tex, s_hr_rb, s_hr_fbo, s_hr_alloc};
    s_hr_tex = tex;
    s_hr_rb = rb;
    s_hr_fbo = fbo;
    s_hr_alloc = neu;
    return 1;
}

// The scratch back at the usual size for the scale when a step left it larger.
void shrink_scratch(int scale)
{
    const int w = scale < 3 ? 1024 * scale : 2048, h = scale <= 3 ? 512 * scale : 2048;
    if (s_scratch_w <= w && s_scratch_h <= h)
        return;
    GLuint tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE), fbo = 0;
    if (!make_fbo(&fbo, tex, 0)) {
        delete_target(&tex, &fbo);
        return; // the larger one still serves
    }
    delete_target(&s_scratch_tex, &s_scratch_fbo);
    s_scratch_tex = tex;
    s_scratch_fbo = fbo;
    s_scratch_w = w;
    s_scratch_h = h;
}

void load_shift(void)
{
    s_shift_hr = s_shift_hi = 0.5f / float(s_hr_scale) - 1.0f / 64.0f;
    p_glUseProgram(s_geo_prog);
    p_glUniform1f(s_geo_u.shift, s_shift_hr);
    p_glUseProgram(s_tex_prog);
    p_glUniform1f(s_tex_u.shift, s_shift_hr);
    p_glUseProgram(s_blit_prog);
    p_glUniform1f(s_blit_u.shift, s_shift_hr);
    p_glUseProgram(0);
}

int records_for_render_thread(void) { return s_rth_on == 1 && !rt_on_render_thread() && !rt_held(); }

// A wide surface rescaled in place when no new one could be had at a lower scale: strips of
// 64 rows through the scratch, in the order that never overwrites rows still to be read.
void rescale_wide_in_place(int slot, int cur, int neu, const int (*cols)[2], int ncols, int y0, int y1)
{
    const int W = glw::g_wide_w;
    if (!scratch_grow(W * cur, 64 * cur))
        return;
    const int strips = (y1 - y0 + 63) / 64;
    for (int k = 0; k < strips; k++) {
        const int i = neu < cur ? k : strips - 1 - k;
        const int sy = y0 + 64 * i, sh = y1 - sy < 64 ? y1 - sy : 64;
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_wide_fbo[slot]);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_scratch_fbo);
        glDisable(GL_SCISSOR_TEST);
        p_glBlitFramebuffer(0, sy * cur, W * cur, (sy + sh) * cur, 0, 0, W * cur, sh * cur, GL_COLOR_BUFFER_BIT,
                            GL_NEAREST);
        for (int c = 0; c < ncols; c++) {
            const int x = cols[c][0], w = cols[c][1] - cols[c][0];
            dyn_rescale_rect(s_scratch_tex, s_scratch_fbo, x * cur, 0, cur, s_wide_fbo[slot], x, sy, w, sh, neu);
        }
    }
}

// Every native-wide surface at the new scale: its kept rows of the carried columns resampled,
// its stencil stale.
int rescale_wide(int cur, int neu)
{
    const int W = glw::g_wide_w, off = glw::g_wide_off;
    if (W < 1)
        return 0;
    int cols[2][2] = {{0, W}, {0, 0}}, ncols = 1;
    if (s_wide_fast && !glw::view_enabled && off > 0 && W - 2 * off > 0) {
        cols[0][1] = off;
        cols[1][0] = W - off;
        cols[1][1] = W;
        ncols = 2;
    }
    int reallocs = 0;
    for (int i = 0; i < GL_WIDE_SLOTS; i++) {
        if (!s_wide_fbo[i])
            continue;
        int y0 = s_dyn_wide_y0[i], y1 = s_dyn_wide_y1[i];
        if (y0 >= y1)
            y0 = 0, y1 = 512;
        GLuint tex = 0, rb = 0, fbo = 0;
        if (wide_alloc_surface(neu, &tex, &rb, &fbo)) {
            for (int c = 0; c < ncols; c++)
                dyn_rescale_rect(s_wide_tex[i], s_wide_fbo[i], cols[c][0] * cur, y0 * cur, cur, fbo, cols[c][0], y0,
                                 cols[c][1] - cols[c][0], y1 - y0, neu);
            if (glw::g_wide_cur == s_wide_fbo[i])
                glw::g_wide_cur = fbo;
            delete_surface(&s_wide_tex[i], &s_wide_rb[i], &s_wide_fbo[i]);
            s_wide_tex[i] = tex;
            s_wide_rb[i] = rb;
            s_wide_fbo[i] = fbo;
            s_wide_as[i] = neu;
            reallocs++;
        } else if (s_wide_as[i] < neu) {
            if (glw::g_wide_cur == s_wide_fbo[i])
                glw::g_wide_cur = 0;
            delete_surface(&s_wide_tex[i], &s_wide_rb[i], &s_wide_fbo[i]);
            s_wide_base[i] = -1;
            s_wide_as[i] = 0;
            continue; // redrawn when next needed
        } else {
            rescale_wide_in_place(i, cur, neu, cols, ncols, y0, y1);
        }
        wst_add(i, 0, 0, W, 512);
    }
    return reallocs;
}

// The whole-ratio pass, when the context offers sampler objects (optional: the blit and the
// programs serve).
void seed_resources(void)
{
    if (!s_dyn_seed_sampler && p_glGenSamplers && p_glBindSampler && p_glSamplerParameteri) {
        p_glGenSamplers(1, &s_dyn_seed_sampler);
        const GLenum params[4][2] = {{GL_TEXTURE_MIN_FILTER, GL_NEAREST},
                                     {GL_TEXTURE_MAG_FILTER, GL_NEAREST},
                                     {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
                                     {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE}};
        for (const auto& pr : params)
            p_glSamplerParameteri(s_dyn_seed_sampler, pr[0], GLint(pr[1]));
    }
    if (!s_dyn_seed_sampler)
        return;
    if (!s_dyn_seed_prog)
        s_dyn_seed_prog = build_program_ex(k_gl_dyn_seed_vert, k_gl_dyn_seed_frag, 0);
    if (s_dyn_seed_prog) {
        s_seed_u_src = p_glGetUniformLocation(s_dyn_seed_prog, "u_src");
        s_seed_u_rect = p_glGetUniformLocation(s_dyn_seed_prog, "u_src_rect");
    }
}

// A whole up- or down-scale drawn with the seed pass: bias shifts the source position, in
// texels, so that each target pixel's centre lands inside the texel the rescale rule picks.
void seed_rect(GLuint src_tex, float src_x, float src_y, int old_scale, GLuint fbo, int x, int y, int w, int h,
               int new_scale)
{
    plain_pass(fbo, x * new_scale, y * new_scale, w * new_scale, h * new_scale);
    p_glUseProgram(s_dyn_seed_prog);
    glBindTexture(GL_TEXTURE_2D, src_tex);
    p_glBindSampler(0, s_dyn_seed_sampler);
    p_glUniform1i(s_seed_u_src, 0);
    p_glUniform4f(s_seed_u_rect, src_x, src_y, float(w * old_scale), float(h * old_scale));
    draw_triangle();
    p_glBindSampler(0, 0);
}

} // namespace

int dyn_resources(void)
{
    if (!s_dyn_tl_prog)
        s_dyn_tl_prog = build_program_ex(k_gl_fullscreen_triangle_vert, k_gl_dyn_pick_frag, 0);
    if (!s_dyn_rs_prog)
        s_dyn_rs_prog = build_program_ex(k_gl_fullscreen_triangle_vert, k_gl_dyn_rescale_frag, 0);
    if (!s_dyn_tl_tex) {
        s_dyn_tl_tex = make_tex(GL_RGBA8, 1024, 512, GL_RGBA, GL_UNSIGNED_BYTE);
        if (!make_fbo(&s_dyn_tl_fbo, s_dyn_tl_tex, 0)) {
            delete_target(&s_dyn_tl_tex, &s_dyn_tl_fbo);
            return 0;
        }
        p_glBindFramebuffer(GL_FRAMEBUFFER, s_dyn_tl_fbo);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    if (!s_dyn_tl_prog || !s_dyn_rs_prog)
        return 0;
    seed_resources();
    s_tl_u_hr = p_glGetUniformLocation(s_dyn_tl_prog, "u_hr");
    s_tl_u_s = p_glGetUniformLocation(s_dyn_tl_prog, "u_s");
    s_rs_u = {p_glGetUniformLocation(s_dyn_rs_prog, "u_src"), p_glGetUniformLocation(s_dyn_rs_prog, "u_old"),
              p_glGetUniformLocation(s_dyn_rs_prog, "u_inv_new"), p_glGetUniformLocation(s_dyn_rs_prog, "u_off"),
              p_glGetUniformLocation(s_dyn_rs_prog, "u_src_off")};
    return 1;
}

void gl_dynres_reset(void)
{
    s_dyn_tl_tex = s_dyn_tl_fbo = s_dyn_tl_prog = s_dyn_rs_prog = 0;
    s_dyn_seed_prog = s_dyn_seed_sampler = 0;
    s_dyn_kept = KeptSurface{}; // went with the context
    s_alloc_scale = 0;
    s_dyn_pending = 0;
    s_dyn_rth_disp = RthDisplay{};
}

void gl_dynres_after_init(void)
{
    if (!s_dyn_on || !s_ctx || s_hiw || s_cpu_auth_dual || s_hr_scale < 2)
        return;
    if (!dyn_resources()) {
        std::printf("corvane: GL dynamic resolution unavailable (step resources failed); the scale stays %dx\n",
                    s_hr_scale);
        return;
    }
    s_alloc_scale = s_hr_scale;
    std::printf("corvane: GL dynamic resolution: levels 1x..%dx (surfaces allocated at the level, ceiling %dx)\n",
                s_hr_scale, s_hr_scale);
}

void dyn_rescale_rect(GLuint src_tex, GLuint src_fbo, int src_x, int src_y, int old_scale, GLuint fbo, int x, int y,
                      int w, int h, int new_scale)
{
    const bool up = new_scale % old_scale == 0, down = old_scale % new_scale == 0;
    if ((up || down) && s_dyn_seed_prog) {
        // Down by f = old / new the rule picks sub-pixel f * d of target pixel d, whose centre
        // lands at f * d + f / 2: moved back by (f - 1) / 2 it sits at the picked texel's centre.
        const float bias = up ? 0.0f : -0.5f * float(old_scale / new_scale - 1);
        seed_rect(src_tex, float(src_x) + bias, float(src_y) + bias, old_scale, fbo, x, y, w, h, new_scale);
        return;
    }
    if (new_scale % old_scale == 0) {
        // A whole up-scale without the seed pass: the blit's nearest sample is the shader's
        // sub-pixel (the centre of sub-pixel r lands at (r + 0.5) / k, never on an edge), at a
        // fraction of the rescale pass's cost.
        const int dx = x * new_scale, dy = y * new_scale;
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src_fbo);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        p_glBlitFramebuffer(src_x, src_y, src_x + w * old_scale, src_y + h * old_scale, dx, dy, dx + w * new_scale,
                            dy + h * new_scale, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    plain_pass(fbo, x * new_scale, y * new_scale, w * new_scale, h * new_scale);
    p_glUseProgram(s_dyn_rs_prog);
    glBindTexture(GL_TEXTURE_2D, src_tex);
    p_glUniform1i(s_rs_u.src, 0);
    p_glUniform1i(s_rs_u.old_scale, old_scale);
    p_glUniform1f(s_rs_u.inv_new, 1.0f / float(new_scale));
    p_glUniform2i(s_rs_u.off, x * new_scale, y * new_scale);
    p_glUniform2i(s_rs_u.src_off, src_x, src_y);
    draw_triangle();
}

int dyn_apply(int level)
{
    if (!s_alloc_scale || !s_raster_ok || !s_ctx || s_hiw) {
        count_refusal();
        return 0;
    }
    const int cur = s_hr_scale;
    const int neu = level < 1 ? 1 : level > s_alloc_scale ? s_alloc_scale : level;
    if (neu == cur)
        return 1;
    if (s_pass_active) {
        s_dyn_pending = neu;
        stats_lock();
        s_dyn_stats.deferred++;
        stats_unlock();
        return 0;
    }
    const u64 t0 = gl_renderer_perf_ticks();
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    flush_cpu_upload();
    hiw_flush_queue();
    pack_flush();
    const double drain = phase_ms(t0);

    Carried carried[2], rest[16];
    const int n = choose_carried(cur, carried), nrest = uncarried(carried, n, rest);
    // The 1x copy of the rest: the first sub-pixel of every scaled pixel (a whole down-scale).
    for (int i = 0; i < nrest; i++) {
        const Carried& r = rest[i];
        if (s_dyn_seed_prog) {
            dyn_rescale_rect(s_hr_tex, s_hr_fbo, cur * r.x, cur * r.y, cur, s_dyn_tl_fbo, r.x, r.y, r.w, r.h, 1);
            continue;
        }
        plain_pass(s_dyn_tl_fbo, r.x, r.y, r.w, r.h);
        p_glUseProgram(s_dyn_tl_prog);
        glBindTexture(GL_TEXTURE_2D, s_hr_tex);
        p_glUniform1i(s_tl_u_hr, 0);
        p_glUniform1i(s_tl_u_s, cur);
        draw_triangle();
    }
    for (int i = 0; i < n; i++) {
        const Carried& r = carried[i];
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_scratch_fbo);
        glDisable(GL_SCISSOR_TEST);
        p_glBlitFramebuffer(cur * r.x, cur * r.y, cur * (r.x + r.w), cur * (r.y + r.h), r.off, 0, r.off + cur * r.w,
                            cur * r.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const double picked = phase_ms(t0) - drain;

    if (install_surface(neu)) {
        stats_lock();
        s_dyn_stats.hr_reallocs++;
        stats_unlock();
    } else if (s_hr_alloc < neu) {
        count_refusal();
        std::printf("corvane: dynamic resolution %dx -> %dx refused (the surface could not be allocated)\n", cur, neu);
        return 0;
    } // else the larger surface keeps serving

    for (int i = 0; i < nrest; i++) { // the reseed
        const Carried& r = rest[i];
        dyn_rescale_rect(s_dyn_tl_tex, s_dyn_tl_fbo, r.x, r.y, 1, s_hr_fbo, r.x, r.y, r.w, r.h, neu);
    }
    const double seeded = phase_ms(t0) - drain - picked;

    for (int i = 0; i < n; i++) {
        const Carried& r = carried[i];
        dyn_rescale_rect(s_scratch_tex, s_scratch_fbo, r.off, 0, cur, s_hr_fbo, r.x, r.y, r.w, r.h, neu);
    }
    const double back = phase_ms(t0) - drain - picked - seeded;
    const int wide_reallocs = rescale_wide(cur, neu);
    const double wide = phase_ms(t0) - drain - picked - seeded - back;

    shrink_scratch(neu);
    if (!s_dyn_on)
        drop_kept(); // switched off: no step back is coming
    s_hr_scale = s_out_scale = neu;
    load_shift();
    gl_reset_draw_state();
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    s_stencil_valid = 0; // the new surface's stencil is clear
    rect_add(&s_stencil_stale, 0, 0, 1023, 511);
    if (s_mask_check)
        rebuild_mask_stencils();
    present_mark_rect(0, 0, 1023, 511);
    const double total = phase_ms(t0);

    stats_lock();
    GlDynresStats& st = s_dyn_stats;
    st.steps++;
    st.last_from = cur;
    st.last_to = neu;
    st.last_ms = total;
    st.prep_ms = drain;
    st.seed_ms = picked + seeded;
    st.rects_ms = back;
    st.wide_ms = wide;
    st.rects = n;
    st.wide_reallocs += u64(wide_reallocs);
    stats_unlock();
    if (timing_on())
        std::printf("corvane: dynamic resolution %dx -> %dx in %.2f ms (drain %.2f, 1x+rects %.2f, reseed %.2f, "
                    "rects back %.2f, wide %.2f)\n",
                    cur, neu, total, drain, picked, seeded, back, wide);
    return 1;
}

int dyn_record_step(int level)
{
    if (s_rth_on != 1 || rt_on_render_thread() || rt_held())
        return 0;
    if (gpu_display_is_depth24()) {
        gl_rth_acquire("depth24");
        return 0;
    }
    if (level == s_rthm_scale)
        return 1;
    u32* p = static_cast<u32*>(rt_cmd_begin(36, 0, 24));
    if (!p) {
        gl_rth_acquire("dyn_step");
        return 0;
    }
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    const u32 words[6] = {u32(level),        u32(info.disabled != 0), u32(info.vram_x),
                          u32(info.vram_y), u32(info.width),         u32(info.height)};
    for (int i = 0; i < 6; i++)
        p[i] = words[i];
    rt_cmd_commit();
    s_rthm_scale = level;
    return 1;
}

void dyn_replay_step(const u32* w)
{
    s_dyn_rth_disp = {1, int(w[1]), int(w[2]), int(w[3]), int(w[4]), int(w[5])};
    s_dyn_pending = 0;
    dyn_apply(int(w[0]));
    s_dyn_rth_disp.valid = 0;
}

void dyn_after_present(u64 started, u64 swapped)
{
    if (s_rth_on && !rt_on_render_thread() && !rt_held())
        return; // recorded: the render thread presents it and steps after it
    dyn_ledger_add(GL_DYN_PRESENT, gl_renderer_perf_ticks() - started - (s_dyn_ledger[GL_DYN_SWAP] - swapped));
    dyn_ledger_add(GL_DYN_PRESENTS, 1);
    if (!s_dyn_pending)
        return;
    const int level = s_dyn_pending;
    s_dyn_pending = 0;
    dyn_apply(level);
}

void dyn_ledger_add(int slot, u64 value)
{
    if (s_dyn_on)
        s_dyn_ledger[slot] += value;
}

// ---- Entry points -------------------------------------------------------------------------

int gl_renderer_set_dynamic_resolution(int on)
{
    gl_rth_acquire("set_dynamic_resolution");
    s_dyn_on = on != 0;
    if (!s_ctx || !s_raster_ok)
        return s_dyn_on;
    if (!s_dyn_on) {
        if (s_alloc_scale)
            s_dyn_pending = s_alloc_scale; // the next present restores the full scale
        return s_alloc_scale;
    }
    if (s_alloc_scale || s_hiw || s_cpu_auth_dual || s_hr_scale < 2)
        return s_alloc_scale;
    if (!dyn_resources())
        return 0;
    s_alloc_scale = s_hr_scale;
    return s_alloc_scale;
}

int gl_renderer_dynamic_resolution_ceiling(void) { return s_raster_ok && s_dyn_on ? s_alloc_scale : 0; }

int gl_renderer_step_internal_scale_now(int level)
{
    if (!s_alloc_scale || !s_raster_ok)
        return 0;
    const int l = level < 1 ? 1 : level > s_alloc_scale ? s_alloc_scale : level;
    if (dyn_record_step(l))
        return 1;
    s_dyn_pending = 0;
    return dyn_apply(l) && s_hr_scale == l;
}

int gl_renderer_request_internal_scale(int level)
{
    if (!s_alloc_scale || !s_raster_ok)
        return 0;
    const int l = level < 1 ? 1 : level > s_alloc_scale ? s_alloc_scale : level;
    if (!dyn_record_step(l))
        s_dyn_pending = l == s_hr_scale ? 0 : l;
    return 1;
}

void gl_renderer_dynres_stats(GlDynresStats* out)
{
    stats_lock();
    *out = s_dyn_stats;
    stats_unlock();
    const int recorded = records_for_render_thread();
    out->level = recorded ? s_rthm_scale : s_hr_scale;
    out->ceiling = gl_renderer_dynamic_resolution_ceiling();
    out->pending = recorded ? 0 : s_dyn_pending;
}

void gl_renderer_host_ledger(u64 out[6])
{
    for (int i = 0; i < 6; i++)
        out[i] = s_dyn_ledger[i];
}
