// One generated frame on the render thread: the newer real frame's picture copied onto the
// generation surface, the source list replayed over it at the phase with the renderer's target
// redirected there, the edges the moved picture leaves filled from the real frame, the picture
// composed into the window and swapped; every renderer state the drawing touches is put back.
// A native-wide frame is drawn on the wide generation surface too, standing in for its base's
// wide slot. Under depth reprojection a frame starts as the warped real picture (a wide frame
// as its warped wide picture) and replays only its moving parts; otherwise, while the copy is the
// source frame's own picture, only the parts where triangles move are drawn again. Called by the
// tick.
#include <cmath>
#include <cstring>

#include "render/gl/gl_draw.h"
#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "render/textures/gpu_hd_textures.h"

int s_fg_src_older;
u8 s_fg_drawing;

namespace {

// What drawing a generated frame changes in the renderer, saved around it.
struct Saved {
    int32_t state[FG_STATE_WORDS];
    GlRect pack, cpu;
    int gpu_dirty, stencil_valid, depth_need_clear, depth_used;
    u64 present_dirty[32];
    GLuint hr_fbo, hr_tex;
    GLuint wide_cur;
    int wide_cur_base, view[4];
};

void save(Saved* s)
{
    const int32_t v[FG_STATE_WORDS] = {s_semi_en, s_semi_mode, s_mask_set, s_mask_check, s_tw_mask_x, s_tw_mask_y,
                                       s_tw_off_x, s_tw_off_y, s_mod_r, s_mod_g, s_mod_b, s_mod_raw,
                                       s_draw_area.x1, s_draw_area.y1, s_draw_area.x2, s_draw_area.y2, s_off_x,
                                       s_off_y};
    std::memcpy(s->state, v, sizeof v);
    s->state[FG_ST_FLAT_BACKDROP] = s_rths_flat_bd;
    s->state[FG_ST_NETPLAY_VIEW_W] = s_rths_vp_w;
    s->state[FG_ST_BG_FULL_COMPOSITE] = s_rths_bg_full;
    s->pack = s_pack_dirty;
    s->cpu = s_cpu_dirty;
    s->gpu_dirty = s_gpu_dirty;
    s->stencil_valid = s_stencil_valid;
    s->depth_need_clear = s_depth_need_clear;
    s->depth_used = s_depth_used;
    std::memcpy(s->present_dirty, s_present_dirty, sizeof s->present_dirty);
    s->hr_fbo = s_hr_fbo;
    s->hr_tex = s_hr_tex;
    s->wide_cur = glw::g_wide_cur;
    s->wide_cur_base = glw::g_wide_cur_base;
    const int view[4] = {glw::view_enabled, glw::view_shift, glw::view_pad_left, glw::view_pad_right};
    std::memcpy(s->view, view, sizeof view);
}

// Puts the renderer back and sends the draw state to the software rasteriser again.
void restore(const Saved& s)
{
    s_hr_fbo = s.hr_fbo;
    s_hr_tex = s.hr_tex;
    s_pack_dirty = s.pack;
    s_cpu_dirty = s.cpu;
    s_gpu_dirty = s.gpu_dirty;
    s_stencil_valid = s.stencil_valid;
    s_depth_need_clear = s.depth_need_clear;
    s_depth_used = s.depth_used;
    std::memcpy(s_present_dirty, s.present_dirty, sizeof s_present_dirty);
    const GpuBackend& d = *gl_backend_direct();
    const int32_t* v = s.state;
    d.set_semi_transparency(v[FG_ST_SEMI_ON], v[FG_ST_SEMI_MODE]);
    d.set_mask_bits(v[FG_ST_MASK_SET], v[FG_ST_MASK_CHECK]);
    d.set_texture_window(u32(v[FG_ST_TW_MASK_X]) | u32(v[FG_ST_TW_MASK_Y]) << 5 | u32(v[FG_ST_TW_OFF_X]) << 10 |
                         u32(v[FG_ST_TW_OFF_Y]) << 15);
    d.set_color_modulation(v[FG_ST_MOD_R], v[FG_ST_MOD_G], v[FG_ST_MOD_B], v[FG_ST_RAW_TEX]);
    d.set_draw_area(v[FG_ST_AREA_X1], v[FG_ST_AREA_Y1], v[FG_ST_AREA_X2], v[FG_ST_AREA_Y2]);
    d.set_draw_offset(v[FG_ST_OFFSET_X], v[FG_ST_OFFSET_Y]);
    fg_state_apply(v, 0);
    glw::g_wide_cur = s.wide_cur;
    glw::g_wide_cur_base = s.wide_cur_base;
    glw::view_enabled = s.view[0];
    glw::view_shift = s.view[1];
    glw::view_pad_left = s.view[2];
    glw::view_pad_right = s.view[3];
}

// The strips along a view's edges that the moved picture no longer covers, from the real frame.
void fill_edges(const FgFrameList* l, GLuint real_fbo, int scale)
{
    for (u32 v = 0; v < s_fg_fit.view_count && v < 4; v++) {
        const FgCamView& view = s_fg_fit.views[v];
        const float* m = s_fg_margin + 4 * v;
        const int x0 = l->x + int(view.area[0]), y0 = l->y + int(view.area[1]);
        const int x1 = l->x + int(view.area[2]) + 1, y1 = l->y + int(view.area[3]) + 1;
        if (x1 <= x0 || y1 <= y0)
            continue;
        auto strip = [&](int sx0, int sy0, int sx1, int sy1) {
            sx0 = sx0 < x0 ? x0 : sx0;
            sy0 = sy0 < y0 ? y0 : sy0;
            sx1 = sx1 > x1 ? x1 : sx1;
            sy1 = sy1 > y1 ? y1 : sy1;
            if (sx1 > sx0 && sy1 > sy0)
                fg_blit2(real_fbo, s_fg_hr_fbo, sx0 * scale, sy0 * scale, sx0 * scale, sy0 * scale,
                         (sx1 - sx0) * scale, (sy1 - sy0) * scale);
        };
        const int left = m[0] > 0 ? int(std::ceil(m[0])) + 1 : 0, top = m[1] > 0 ? int(std::ceil(m[1])) + 1 : 0;
        const int right = m[2] > 0 ? int(std::ceil(m[2])) + 1 : 0, bottom = m[3] > 0 ? int(std::ceil(m[3])) + 1 : 0;
        if (left)
            strip(x0, y0, x0 + left, y1);
        if (right)
            strip(x1 - right, y0, x1, y1);
        if (top)
            strip(x0, y0, x1, y0 + top);
        if (bottom)
            strip(x0, y1 - bottom, x1, y1);
    }
}

} // namespace

int fg_draw_generated(double phase)
{
    const int pa = s_fg_frames.pa, pb = s_fg_frames.pb;
    if (pa < 0 || pb < 0 || pa >= FG_FRAME_LISTS || pb >= FG_FRAME_LISTS)
        return 0;
    const FgFrameList* older = &s_fg_frames.l[pa];
    const FgFrameList* newer = &s_fg_frames.l[pb];
    const int wide = newer->wide_present;
    if (!older->valid || !newer->valid || s_hiw || (wide && (newer->wide_w != glw::g_wide_w || glw::g_wide_w < 1)))
        return 0;
    // The surface holds the newer frame's picture unless something was written on its display
    // after its present: through the ring, or an upload still queued.
    int intact = pb == s_fg_frames.newer && fg_base_intact();
    for (int i = 0; i < s_up_nrects; i++) {
        const GlRect& u = s_up_rects[i];
        intact &= !(u.x1 >= newer->x && u.x0 < newer->x + newer->w && u.y1 >= newer->y && u.y0 < newer->y + newer->h);
    }
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    gl_renderer_flush_cpu_uploads();
    hiw_flush_queue();
    if (!fg_surfaces_ensure(wide))
        return 0;
    const FgFrameList* src = s_fg_src_older ? older : newer;
    const FgFrameList* other = s_fg_src_older ? newer : older;
    if (s_fg_src_older)
        phase = 1 - phase;
    const int y0 = newer->y > 0 ? newer->y : 0;
    const int y1 = newer->y + newer->h < 512 ? newer->y + newer->h : 512;
    if (src->x != newer->x || src->w != newer->w || y1 <= y0 || (src->y > 0 ? src->y : 0) != y0)
        return 0;
    const int S = s_hr_scale;
    // The wide picture starts as the real frame's wide surface, which the generation surface
    // then stands in for.
    int slot = -1;
    if (wide) {
        for (int i = 0; i < GL_WIDE_SLOTS && slot < 0; i++)
            if (s_wide_fbo[i] && s_wide_base[i] == newer->x && s_wide_as[i] == s_fg_w_S)
                slot = i;
        if (slot < 0)
            return 0;
        const int ws = s_fg_w_S;
        fg_blit2(s_wide_fbo[slot], s_fg_w_fbo, 0, y0 * ws, 0, y0 * ws, glw::g_wide_w * ws, (y1 - y0) * ws);
        fg_wide_redirect(newer->x);
    }
    Saved saved;
    save(&saved);
    fg_blit2(saved.hr_fbo, s_fg_hr_fbo, 0, y0 * S, 0, y0 * S, 1024 * S, (y1 - y0) * S);
    s_hr_fbo = s_fg_hr_fbo;
    s_stencil_valid = 0;
    s_fg_drawing = 1;
    // Depth reprojection warps the real picture (a wide frame's whole wide rows, its 4:3 part at
    // the side offset); a give-up keeps the copy made above.
    int reprojected = 0;
    if (s_fg_reproject && rp_resources()) {
        if (wide)
            reprojected = fg_reproject(src, other, phase, s_wide_fbo[slot], 0, y0, glw::g_wide_w, y1 - y0,
                                       float(src->wide_off), s_fg_w_S);
        else
            reprojected = fg_reproject(src, other, phase, s_fg_hr_fbo, src->x, y0, src->w, y1 - y0, 0, S);
    }
    gpu_hd_textures_suppress_dumps(1);
    s_fg_replay_objects_only = reprojected;
    // A warped wide picture gets no centre copy, so the moved objects are drawn into it whole.
    const int wide_fast = s_wide_fast;
    if (wide && reprojected)
        s_wide_fast = 0;
    // The copy above is the source list's own picture: only what moves is drawn again.
    s_fg_replay_reuse = u8(intact && src == newer && !wide && !reprojected);
    fg_replay(other, src, phase, wide ? s_wide_fbo[slot] : 0);
    s_wide_fast = wide_fast;
    s_fg_replay_reuse = 0;
    s_fg_replay_objects_only = 0;
    gpu_hd_textures_suppress_dumps(0);
    fill_edges(newer, saved.hr_fbo, S);
    s_hr_tex = s_fg_hr_tex; // the composition shows the generation surface
    s_fg_reprojected_now = reprojected;
    if (wide)
        fg_compose(newer, s_wide_fbo[slot], s_wide_tex[slot], newer->present_words[0], 0);
    else
        fg_compose(newer, 0, 0, newer->present_words[0], newer->present_words[1]);
    s_fg_reprojected_now = 0;
    s_fg_drawing = 0;
    restore(saved);
    if (wide)
        fg_wide_redirect(newer->x);
    return 1;
}
