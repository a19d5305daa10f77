// Texture replacement, told by the GPU core about every VRAM change and, while dumping,
// about the texel box each textured draw samples. Callers skip the calls while no session
// is active. Not built yet: runtime/stubs/gpu_hd_textures_stub.cpp stands in with no session.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct GpuHdTexBox {
    int u_min, v_min, u_max, v_max; // inclusive
};
int gpu_hd_textures_active(void);
int gpu_hd_textures_dump_enabled(void);
void gpu_hd_textures_set_vram(u16* vram);
void gpu_hd_textures_invalidate(int x, int y, int w, int h);
void gpu_hd_textures_track_upload(int x, int y, int w, int h);
void gpu_hd_textures_begin_upload(int x, int y, int w, int h);
void gpu_hd_textures_begin_copy(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void gpu_hd_textures_end_copy(void);
void gpu_hd_textures_observe_draw(u16 texpage, u16 clut_x, u16 clut_y, const GpuHdTexBox* box,
                                  u32 texture_window, int semi);
// After the VRAM image was replaced wholesale: drops the session's tracked textures and the
// renderer's replacement cache, and re-reads the tracked areas (nothing without a session).
void gpu_hd_textures_restage(void);

// The replacement image the session hands a textured draw: RGBA8 pixels in rows of row_bytes,
// its identity (key, session generation, tag), the source rectangle in the native texture
// page (origin and extent) and the replacement mode (1, 2, 4 or other).
struct GpuHdTextureImage {
    const u8* pixels;
    int width, height, row_bytes;
    u64 key, generation, tag;
    int src_x, src_y, src_w, src_h;
    int mode;
    void* owner; // what the session attached; freed by the release call
};
// Non-zero with *image filled when a replacement applies to the textured draw.
int gpu_hd_textures_acquire_gl_draw(u16 texpage, u16 clut_x, u16 clut_y, const GpuHdTexBox* limits,
                                    u32 texture_window, int semi, GpuHdTextureImage* image);
// Frees what the acquire attached and zeroes the record (null allowed).
void gpu_hd_textures_release_image(GpuHdTextureImage* image);
// Counts one replacement applied to a draw; one GL cache upload (0) or eviction (non-zero).
void gpu_hd_textures_note_applied(void);
void gpu_hd_textures_note_gl_cache(int evicted);
// The session's texture residency beside a save-state slot: save gives 1 with a new malloc'd
// blob the caller frees (0: nothing to keep), load 1 when the blob was taken.
int gpu_hd_textures_residency_save(u8** out_blob, size_t* out_size);
int gpu_hd_textures_residency_load(const u8* blob, size_t size);
// While on, no texture is dumped (generated frames redraw what the real frame already drew).
void gpu_hd_textures_suppress_dumps(int on);
