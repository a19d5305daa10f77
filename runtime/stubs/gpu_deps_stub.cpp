// Stand-ins for what the GPU core and the renderer front end need from issues not built yet:
// the video timing and GPU timeline, the mod runtime, netplay, SIO, the OpenGL and Vulkan
// getters (none), texture replacement (no session), precise geometry, the OpenGL hooks and the
// widescreen engine with every hook leaving primitives unchanged. Each group goes when its
// owner lands; nothing here may be duplicated by a merged module.
#include "runtime/core/core_imports.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_deps.h"
#include "runtime/gpu/gpu_frontend.h"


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

// ---- OpenGL and Vulkan renderers: not available, so the front end uses software ----------
const GpuBackend* gl_backend_get(void) { return nullptr; }
const GpuBackend* vk_backend_get(void) { return nullptr; }
int gl_renderer_select_texture_bank(u32) { return 0; }
int gl_renderer_texture_banks_supported(void) { return 0; }
int gl_renderer_pgxp_render_wanted(void) { return 0; }
void prepare_triangle_gl_sources(int, int, int, const s32*, const s32*) {}

// ---- Texture replacement: no session ---------------------------------------------------
int gpu_hd_textures_active(void) { return 0; }
int gpu_hd_textures_dump_enabled(void) { return 0; }
void gpu_hd_textures_set_vram(u16*) {}
void gpu_hd_textures_invalidate(int, int, int, int) {}
void gpu_hd_textures_track_upload(int, int, int, int) {}
void gpu_hd_textures_begin_upload(int, int, int, int) {}
void gpu_hd_textures_begin_copy(int, int, int, int, int, int) {}
void gpu_hd_textures_end_copy(void) {}
void gpu_hd_textures_observe_draw(u16, u16, u16, const GpuHdTexBox*, u32, int) {}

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
s32 g_ws_bd_stretch_on = 1;
s32 g_ws_bd_stretch_pct;
int psx_ws_prim_in_backdrop(void) { return 0; }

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
