// Stand-ins for what the GPU core needs from issues not built yet: a forwarding renderer
// front end over a no-op table (the software renderer replaces both), the interrupt line,
// the video timing, the event ring and GPU timeline, the mod
// runtime, netplay, SIO, VRAM dirty rows, the colour table, precise geometry, the OpenGL
// hooks and the widescreen engine with every hook leaving primitives unchanged. Each group
// goes when its owner lands; nothing here may be duplicated by a merged module.
#include "runtime/core/core_imports.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_deps.h"
#include "runtime/gpu/gpu_frontend.h"

// ---- Renderer front end over a no-op table --------------------------------------------
namespace {
u16* s_null_vram;
void n_init(u16* v) { s_null_vram = v; }
void n_set_scale(int) {}
int n_scale(void) { return 1; }
void n_set_filter(unsigned) {}
unsigned n_filter(void) { return 0; }
void n_semi(int, int) {}
void n_mask(int, int) {}
void n_window(u32) {}
void n_mod(int, int, int, int) {}
void n_fill(int, int, int, int, u16) {}
void n_copy(int, int, int, int, int, int) {}
void n_flat_tri(int, int, int, int, int, int, u16) {}
void n_gouraud_tri(int, int, u16, int, int, u16, int, int, u16) {}
void n_tex_tri(int, int, int, int, int, int, int, int, int, int, int, int, u16, u16, u16) {}
void n_shaded_tex_tri(int, int, int, int, u32, int, int, int, int, u32, int, int, int, int, u32,
                      u16, u16, u16, int) {}
void n_flat_rect(int, int, int, int, u16) {}
void n_tex_rect(int, int, int, int, int, int, u16, u16, u16) {}
void n_tex_rect_scaled(int, int, int, int, int, int, int, int, u16, u16, u16) {}
void n_line(int, int, int, int, u16) {}
void n_shaded_line(int, int, u16, int, int, u16) {}
int n_render(u32*, int, int, int, int, int) { return 0; }
void n_vram_write(int x, int y, u16 p) { s_null_vram[(y & 511) * 1024 + (x & 1023)] = p; }
u16 n_vram_read(int x, int y) { return s_null_vram ? s_null_vram[(y & 511) * 1024 + (x & 1023)] : 0; }
void n_in(int, int, int, int, const u16*) {}
void n_out(int, int, int, int, u16*) {}
void n_set_area(int, int, int, int) {}
void n_get_area(int* a, int* b, int* c, int* d) { *a = *b = *c = *d = 0; }
void n_offset(int, int) {}

const GpuBackend s_null_backend = {
    "none", n_init, n_set_scale, n_scale, n_set_filter, n_filter, n_semi, n_mask, n_window,
    n_mod, nullptr, nullptr, n_fill, n_copy, n_flat_tri, n_gouraud_tri, n_tex_tri,
    n_shaded_tex_tri, n_flat_rect, n_tex_rect, n_tex_rect_scaled, n_line, n_shaded_line,
    n_render, n_render, n_vram_write, n_vram_read, n_in, n_out, n_set_area, n_get_area,
    n_offset, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,
};
} // namespace

const GpuBackend* g_b = &s_null_backend;
int g_effective;

void gr_set_backend(int) { g_b = &s_null_backend, g_effective = 0; }
int gr_backend(void) { return g_effective; }
void gr_refresh_backend(void) {}
void gr_init(u16* vram) { g_b->init(vram); }
void gr_set_scale(int n) { g_b->set_scale(n); }
int gr_scale(void) { return g_b->scale(); }
void gr_set_texture_filter(unsigned m) { g_b->set_texture_filter(m); }
unsigned gr_texture_filter(void) { return g_b->texture_filter(); }
void gr_set_semi_transparency(int e, int m) { g_b->set_semi_transparency(e, m); }
void gr_set_mask_bits(int s, int c) { g_b->set_mask_bits(s, c); }
void gr_set_texture_window(u32 raw) { g_b->set_texture_window(raw); }
void gr_set_color_modulation(int r, int g, int b, int raw) { g_b->set_color_modulation(r, g, b, raw); }
void gr_set_precise_triangle(int v, int x0, int y0, int x1, int y1, int x2, int y2)
{
    if (g_b->set_precise_triangle)
        g_b->set_precise_triangle(v, x0, y0, x1, y1, x2, y2);
}
void gr_set_perspective_triangle(int v, float a, float b, float c)
{
    if (g_b->set_perspective_triangle)
        g_b->set_perspective_triangle(v, a, b, c);
}
void gr_set_depth_triangle(int v, float a, float b, float c)
{
    if (g_b->set_depth_triangle)
        g_b->set_depth_triangle(v, a, b, c);
}
void gr_fill_rect(int x, int y, int w, int h, u16 c) { g_b->fill_rect(x, y, w, h, c); }
void gr_copy_rect(int sx, int sy, int dx, int dy, int w, int h) { g_b->copy_rect(sx, sy, dx, dy, w, h); }
void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 c)
{
    g_b->draw_flat_triangle(x0, y0, x1, y1, x2, y2, c);
}
void gr_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2, u16 c2)
{
    g_b->draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
}
void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, u16 cx, u16 cy, u16 tp)
{
    g_b->draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, tp);
}
void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1,
                                      int u1, int v1, u32 c1, int x2, int y2, int u2, int v2,
                                      u32 c2, u16 cx, u16 cy, u16 tp, int raw)
{
    g_b->draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2,
                                       cx, cy, tp, raw);
}
void gr_draw_flat_rect(int x, int y, int w, int h, u16 c) { g_b->draw_flat_rect(x, y, w, h, c); }
void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 cx, u16 cy, u16 tp)
{
    g_b->draw_textured_rect(x, y, w, h, u, v, cx, cy, tp);
}
void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  u16 cx, u16 cy, u16 tp)
{
    g_b->draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, cx, cy, tp);
}
void gr_draw_line(int x0, int y0, int x1, int y1, u16 c) { g_b->draw_line(x0, y0, x1, y1, c); }
void gr_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1)
{
    g_b->draw_shaded_line(x0, y0, c0, x1, y1, c1);
}
int gr_render_display(u32* o, int s, int x, int y, int w, int h) { return g_b->render_display(o, s, x, y, w, h); }
int gr_render_display_hires(u32* o, int s, int x, int y, int w, int h)
{
    return g_b->render_display_hires(o, s, x, y, w, h);
}
void gr_vram_write(int x, int y, u16 p) { g_b->vram_write(x, y, p); }
u16 gr_vram_read(int x, int y) { return g_b->vram_read(x, y); }
void gr_vram_transfer_in(int x, int y, int w, int h, const u16* p) { g_b->vram_transfer_in(x, y, w, h, p); }
void gr_vram_transfer_out(int x, int y, int w, int h, u16* o) { g_b->vram_transfer_out(x, y, w, h, o); }
void gr_vram_upload_begin(int, int, int, int)
{
    if (g_b->vram_upload_open)
        g_b->vram_upload_open(1);
}
void gr_vram_upload_commit(int x, int y, int w, int h, const u16* p)
{
    g_b->vram_transfer_in(x, y, w, h, p);
    if (g_b->vram_upload_open)
        g_b->vram_upload_open(0);
}
void gr_vram_upload_set_open(int open)
{
    if (g_b->vram_upload_open)
        g_b->vram_upload_open(open ? 1 : 0);
}
void gr_set_draw_area(int a, int b, int c, int d) { g_b->set_draw_area(a, b, c, d); }
void gr_get_draw_area(int* a, int* b, int* c, int* d) { g_b->get_draw_area(a, b, c, d); }
void gr_set_draw_offset(int x, int y) { g_b->set_draw_offset(x, y); }
int gr_wide_supported(void) { return g_b->render_wide_display != nullptr; }
void gr_wide_configure(int w, int o)
{
    if (g_b->wide_configure)
        g_b->wide_configure(w, o);
}
void gr_wide_set_view(int e, int s, int l, int r)
{
    if (g_b->wide_set_view)
        g_b->wide_set_view(e, s, l, r);
}
void gr_wide_set_target(int t)
{
    if (g_b->wide_set_target)
        g_b->wide_set_target(t);
}
void gr_wide_disable_target(void)
{
    if (g_b->wide_disable_target)
        g_b->wide_disable_target();
}
void gr_wide_clear(int t, int y, int h, u16 c)
{
    if (g_b->wide_clear)
        g_b->wide_clear(t, y, h, c);
}
void gr_wide_clear_margins(int t, int y, int h, u16 c, int sides)
{
    if (g_b->wide_clear_margins)
        g_b->wide_clear_margins(t, y, h, c, sides);
}
int gr_render_wide_display(u32* o, int s, int t, int y, int h)
{
    return g_b->render_wide_display ? g_b->render_wide_display(o, s, t, y, h) : 0;
}
int gr_wide_dump_full(u32* o, int cap, u32* w, u32* h, int t)
{
    return g_b->wide_dump_full ? g_b->wide_dump_full(o, cap, w, h, t) : 0;
}

// ---- Host video timing and GPU timeline ------------------------------------------------
static int s_timing_pal;
int psx_video_timing_set_pal(int pal)
{
    pal = pal ? 1 : 0;
    if (pal == s_timing_pal)
        return 0;
    s_timing_pal = pal;
    g_psx_vblank_cycles = pal ? 677376 : 564480;
    return 1;
}
void gpu_timeline_note(u8, u32, u32) {}

// ---- Netplay rollback, SIO, mod runtime -----------------------------------------------
u32 psx_netplay_rb_sticky_bb_pc(void) { return 0; }
int sio_hold_present_for_card(void) { return 0; }
void mod_runtime_on_vblank(void) {}
void text_xlate_vram_upload(int, int, int, int) {}
u32 mod_texture_packet_bank(u32, const u32*, u32) { return 0; }
int mod_texture_packet_precision(u32, float*, float*) { return 0; }

// ---- VRAM dirty rows, colour table, renderers -------------------------------------------
int g_psx_vram_dirty_tracking;
void gpu_vram_dirty_mark_all(void) {}
void gpu_vram_dirty_mark_row_impl(u32) {}
ColorLut* color_lut_create(int, float, int) { return nullptr; }
void color_lut_destroy(ColorLut*) {}
int color_lut_is_passthrough(const ColorLut*) { return 1; }
void color_lut_map555(const ColorLut*, u16, u8* r, u8* g, u8* b) { *r = *g = *b = 0; }
int screen_kind_from_name(const char*, u32*) { return 0; }
u64 sw_perspective_triangle_count(void) { return 0; }
int gl_renderer_select_texture_bank(u32) { return 0; }
int gl_renderer_texture_banks_supported(void) { return 0; }
int gl_renderer_pgxp_render_wanted(void) { return 0; }
void prepare_triangle_gl_sources(int, int, int, const s32*, const s32*) {}

// ---- Precise geometry -------------------------------------------------------------------
int gte_precision_load_word(u32, u32, s32*, PgxpStoredXY*, u16*) { return 0; }
int pgxp_get_precise_vertex(u32, u32, int, int, s32*, s32*, u16*) { return 0; }
int pgxp_probe_precise_vertex(u32, u32, int, int) { return 0; }
void pgxp_note_rect_bypass(int) {}
void pgxp_note_triangle(int) {}
void pgxp_set_enabled(int) {}
void pgxp_set_projection_tracking(int) {}

// ---- Widescreen engine: not configured ---------------------------------------------------
s32 ws_mode;
s32 ws_xnum = 1, ws_xden = 1;
s32 ws_hud_sprt;
s32 ws_precise_nclip_configured;
s32 ws_clear_reveal;

void parse_vertex(u32 word, s32* x, s32* y)
{
    *x = (s32)((word & 0x7FF) ^ 0x400) - 0x400;
    *y = (s32)((word >> 16 & 0x7FF) ^ 0x400) - 0x400;
}
int gpu_ws_present_native_43(void) { return 0; }
int ws_nw_configured_offset(void) { return 0; }
void ws_nw_sync_target(void) {}
int ws_local_viewport_layout(int*, int*, int*, void*) { return 0; }
void ws_view_packet(WsView* v) { *v = WsView{}; }
int ws_disp_w(void)
{
    GpuDisplayInfo di;
    gpu_get_display_info(&di);
    return di.width > 0 ? di.width : 320;
}
int native_wide_projective_draw(void) { return 0; }
void ws_auto_ui_transform_part(s32*, s32*, int) {}
void ws_nw_hud_shift_vertices(s32*, int) {}
int ws_tagged_anchor(s32*) { return 0; }
void ws_auto_ui_transform_quad(s32*, s32*) {}
void ws_nw_backdrop_stretch_quad(s32*, s32*) {}
int ws_nw_radial_mask_transform(s32*, s32*) { return 0; }
void ws_screen_transform_quad(s32*) {}
void ws_expand_fullscreen_rect(s32*, s32, s32*, s32) {}
int ws_screen_tag(WsScreenTag*) { return 0; }
int ws_auto_ui_transform_rect(s32*, s32*, s32*, s32*) { return 0; }
s32 ws_nw_hud_shift(s32, s32) { return 0; }
s32 ws_sprt_fixed_transform(s32*, s32*, s32, s32*) { return 0; }
void ws_reset_scene_state(int) {}
