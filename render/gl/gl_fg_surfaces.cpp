// Frame generation's surfaces and pictures on the render thread: the scaled and native-wide
// surfaces generated frames are drawn into (made at the current scale and wide width, cleared
// when made), the kept real frame at the window size, the colour copy between framebuffers,
// the render-state snapshot made live again, and the composition of a generated picture into
// the window with the presentation fit. Called by the tick and the real-frame step.
#include <utility>

#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/render_thread.h"

// Keeps the off-screen surfaces for generated pictures and the stored real frame, and puts either
// into the window. fg_surfaces_ensure must succeed before fg_wide_redirect swaps the wide surface
// into a live slot; fg_state_apply then sets the drawing state from a snapshot, and fg_compose
// fits the picture to the window. A recorded scale or size of zero marks a surface as unusable, so
// a failed allocation is tried again on the next request.
GLuint s_fg_hr_fbo, s_fg_hr_tex, s_fg_hr_rb;
int s_fg_hr_S;
GLuint s_fg_w_fbo, s_fg_w_tex, s_fg_w_rb;
int s_fg_w_S, s_fg_w_w;
// While non-zero, fg_compose does not copy the centre into the wide picture, which would overwrite
// the reprojected one.
int s_fg_reprojected_now;
GLuint s_fg_real_fbo, s_fg_real_tex;
// s_fg_real_kept is 1 while a stored picture waits to be shown; fg_present_real shows it for no
// other value.
int s_fg_real_w, s_fg_real_h, s_fg_real_kept;
int s_fg_capture_real;
int g_gl_test_fail_fg_surface;

namespace {

// The test hook fails the next allocation once.
int hook_fails(void)
{
    if (!g_gl_test_fail_fg_surface)
        return 0;
    g_gl_test_fail_fg_surface = 0;
    return 1;
}

} // namespace

void fg_surface_warm(GLuint fbo)
{
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // An enabled scissor would limit the clear to its box and leave the rest of the new surface
    // undefined.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glClearDepth(1.0);
    glStencilMask(0xFF);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Sends the clear to the GPU now instead of leaving it queued until the first generated frame.
    glFlush();
    // The first frames on a new surface pay for its first use: kept out of the estimate.
    fg_controllers_ready();
    s_fg_cost.clamp = s_fg_reproject;
    fg_cost_cold(&s_fg_cost, 2);
}

// Returns 1 when the surfaces asked for exist at the current scale. If only the wide one fails,
// the first stays valid and is reused next time.
int fg_surfaces_ensure(int want_wide)
{
    const int scale = s_hr_scale;
    if (s_fg_hr_S != scale || !s_fg_hr_fbo) {
        delete_surface(&s_fg_hr_tex, &s_fg_hr_rb, &s_fg_hr_fbo);
        s_fg_hr_S = 0;
        if (hook_fails() || !hr_alloc_surface(scale, &s_fg_hr_tex, &s_fg_hr_rb, &s_fg_hr_fbo))
            return 0;
        s_fg_hr_S = scale;
        fg_surface_warm(s_fg_hr_fbo);
    }
    if (!want_wide)
        return 1;
    // The wide surface depends on the wide width as well as the scale, so a change in either one
    // rebuilds it.
    if (s_fg_w_S == scale && s_fg_w_w == glw::g_wide_w && s_fg_w_fbo)
        return 1;
    delete_surface(&s_fg_w_tex, &s_fg_w_rb, &s_fg_w_fbo);
    s_fg_w_S = 0;
    if (hook_fails() || !wide_alloc_surface(scale, &s_fg_w_tex, &s_fg_w_rb, &s_fg_w_fbo))
        return 0;
    s_fg_w_S = scale;
    s_fg_w_w = glw::g_wide_w;
    fg_surface_warm(s_fg_w_fbo);
    return 1;
}

// Swaps the generated-frame surface with the slot showing base_x, so code drawing through the slot
// reaches it unchanged. A second call with the same base swaps back, provided the wide surface
// existed; an empty one would leave the slot unfindable. Returns the slot, or -1 with nothing
// swapped.
int fg_wide_redirect(int base_x)
{
    for (int i = 0; i < GL_WIDE_SLOTS; i++)
        if (s_wide_fbo[i] && s_wide_base[i] == base_x) {
            std::swap(s_wide_fbo[i], s_fg_w_fbo);
            std::swap(s_wide_tex[i], s_fg_w_tex);
            std::swap(s_wide_rb[i], s_fg_w_rb);
            return i;
        }
    return -1;
}

void fg_surfaces_free(void)
{
    delete_surface(&s_fg_hr_tex, &s_fg_hr_rb, &s_fg_hr_fbo);
    delete_surface(&s_fg_w_tex, &s_fg_w_rb, &s_fg_w_fbo);
    s_fg_hr_S = s_fg_w_S = s_fg_w_w = 0;
}

// Copies colour between rectangles of equal size, so nothing is scaled. It leaves framebuffer 0
// bound and the scissor test off; callers needing otherwise must set it again.
void fg_blit2(GLuint src_fbo, GLuint dst_fbo, int sx, int sy, int dx, int dy, int w, int h)
{
    glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src_fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst_fbo);
    p_glBlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void fg_state_apply(const int32_t state[FG_STATE_WORDS], int wide_current)
{
    s_semi_en = state[FG_ST_SEMI_ON];
    s_semi_mode = state[FG_ST_SEMI_MODE];
    s_mask_set = state[FG_ST_MASK_SET];
    s_mask_check = state[FG_ST_MASK_CHECK];
    s_tw_mask_x = state[FG_ST_TW_MASK_X];
    s_tw_mask_y = state[FG_ST_TW_MASK_Y];
    s_tw_off_x = state[FG_ST_TW_OFF_X];
    s_tw_off_y = state[FG_ST_TW_OFF_Y];
    s_mod_r = state[FG_ST_MOD_R];
    s_mod_g = state[FG_ST_MOD_G];
    s_mod_b = state[FG_ST_MOD_B];
    s_mod_raw = state[FG_ST_RAW_TEX];
    s_draw_area = GlDrawArea{state[FG_ST_AREA_X1], state[FG_ST_AREA_Y1], state[FG_ST_AREA_X2], state[FG_ST_AREA_Y2]};
    s_off_x = state[FG_ST_OFFSET_X];
    s_off_y = state[FG_ST_OFFSET_Y];
    // The wide target comes from the caller, not the snapshot; only its base position is taken
    // from the recorded words.
    glw::g_wide_cur = GLuint(wide_current);
    glw::g_wide_cur_base = state[FG_ST_WIDE_BASE];
    glw::view_enabled = state[FG_ST_VIEW_ON];
    glw::view_shift = state[FG_ST_VIEW_SHIFT];
    glw::view_pad_left = state[FG_ST_VIEW_PAD_L];
    glw::view_pad_right = state[FG_ST_VIEW_PAD_R];
    gl_rth_set_composite(state[FG_ST_FLAT_BACKDROP], state[FG_ST_NETPLAY_VIEW_W], state[FG_ST_BG_FULL_COMPOSITE]);
    // No stale per-triangle data may reach the next draw.
    s_pc_valid = s_pq_valid = s_pz_valid = s_projected_uv_valid = 0;
}

void fg_compose(const FgFrameList* layer, GLuint wide_fbo, GLuint wide_tex, int aa, int force_4_3)
{
    int W = 0, H = 0;
    present_window_size(&W, &H);
    const int wide = layer->wide_present;
    // A wide picture ignores the forced 4:3 fit.
    const GlFit fit = present_fit(W, H, wide ? 0 : force_4_3);
    if (wide && !s_fg_reprojected_now)
        wide_blit_center(wide_fbo, layer->x);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, W, H);
    // Only a fit that leaves borders needs the black clear; otherwise the picture covers the whole
    // window.
    if (fit.w != W || fit.h != H) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (wide) {
        present_target_quad(wide_tex, float(layer->wide_w), 512, 0, layer->y, layer->wide_w, layer->h, aa, fit.x,
                            fit.y, fit.w, fit.h, 1, 1, layer->scale);
    } else {
        present_bezel(W, H, fit.x, fit.y, fit.w, fit.h);
        // The narrow path reads whatever s_hr_tex names at this moment, not the passed texture, so
        // the picture to show must be there.
        present_target_quad(s_hr_tex, 1024, 512, layer->x, layer->y, layer->w, layer->h, aa, fit.x, fit.y, fit.w,
                            fit.h, 1, 1, layer->scale);
    }
}

int fg_real_ensure(int w, int h)
{
    if (w < 1 || h < 1)
        return 0;
    if (s_fg_real_fbo && s_fg_real_w == w && s_fg_real_h == h)
        return 1;
    GLuint rb = 0;
    delete_surface(&s_fg_real_tex, &rb, &s_fg_real_fbo);
    s_fg_real_w = s_fg_real_h = 0;
    if (hook_fails())
        return 0;
    // Older errors are emptied first, so the check below speaks for this allocation alone.
    gl_discard_errors();
    s_fg_real_tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    if (glGetError() != GL_NO_ERROR || !make_fbo(&s_fg_real_fbo, s_fg_real_tex, 0)) {
        delete_surface(&s_fg_real_tex, &rb, &s_fg_real_fbo);
        return 0;
    }
    s_fg_real_w = w;
    s_fg_real_h = h;
    return 1;
}

void fg_present_real(void)
{
    // Cleared even when no picture is stored, so nothing stays pending after this call.
    s_fg_pending = 0;
    if (s_fg_real_kept != 1)
        return;
    // Reset before drawing, so one stored frame is presented once.
    s_fg_real_kept = 0;
    glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_fg_real_fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    int w = 0, h = 0;
    present_window_size(&w, &h);
    // If the window was resized since, the picture is copied unscaled from the bottom left corner,
    // and the clear blackens what it does not cover.
    if (w != s_fg_real_w || h != s_fg_real_h) {
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    p_glBlitFramebuffer(0, 0, s_fg_real_w, s_fg_real_h, 0, 0, s_fg_real_w, s_fg_real_h, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl_swap_now();
    s_fg_real_presents.fetch_add(1, std::memory_order_relaxed);
    // The next due time is worked out after the swap, so time spent waiting in it is taken into
    // account.
    s_fg_due = fg_next_due(s_fg_due, rt_now_ns(), s_fg_step_ns);
}

// Deletes all of frame generation's surfaces, including those used for reprojection, so the GL
// context must still be current.
void fg_free_surfaces(void)
{
    fg_surfaces_free();
    GLuint rb = 0;
    delete_surface(&s_fg_real_tex, &rb, &s_fg_real_fbo);
    s_fg_real_w = s_fg_real_h = 0;
    s_fg_real_kept = 0;
    rp_free();
}

// Counterpart for names that are no longer valid: it zeroes them without deleting, so the ensure
// functions allocate afresh.
void fg_gl_forget(void)
{
    s_fg_hr_fbo = s_fg_hr_tex = s_fg_hr_rb = 0;
    s_fg_w_fbo = s_fg_w_tex = s_fg_w_rb = 0;
    s_fg_hr_S = s_fg_w_S = s_fg_w_w = 0;
    s_fg_real_fbo = s_fg_real_tex = 0;
    s_fg_real_w = s_fg_real_h = s_fg_real_kept = 0;
    fg_cost_queries_forget();
    rp_forget();
}
