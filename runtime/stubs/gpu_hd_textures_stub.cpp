// Stand-in for texture replacement until it is built: no session is ever active. Texture
// replacement deletes this file.
#include "render/textures/gpu_hd_textures.h"

// Answers each query with 0 and ignores each notification, so drawing goes on without replaced
// textures. Calls may come in any order, since no state is kept between them.
int gpu_hd_textures_active(void) { return 0; }
int gpu_hd_textures_dump_enabled(void) { return 0; }
void gpu_hd_textures_set_vram(u16*) {}
void gpu_hd_textures_invalidate(int, int, int, int) {}
void gpu_hd_textures_track_upload(int, int, int, int) {}
void gpu_hd_textures_begin_upload(int, int, int, int) {}
void gpu_hd_textures_begin_copy(int, int, int, int, int, int) {}
void gpu_hd_textures_end_copy(void) {}
void gpu_hd_textures_observe_draw(u16, u16, u16, const GpuHdTexBox*, u32, int) {}
void gpu_hd_textures_restage(void) {}
int gpu_hd_textures_acquire_gl_draw(u16, u16, u16, const GpuHdTexBox*, u32, int, GpuHdTextureImage*) { return 0; }
void gpu_hd_textures_release_image(GpuHdTextureImage* image)
{
    // No image is ever acquired here, so clearing the caller's struct is enough and null is
    // accepted.
    if (image)
        *image = GpuHdTextureImage{};
}
void gpu_hd_textures_note_applied(void) {}
void gpu_hd_textures_note_gl_cache(int) {}
// Both outputs are written without a null check, so the caller must pass valid pointers. The
// caller gets no blob to free.
int gpu_hd_textures_residency_save(u8** out_blob, size_t* out_size)
{
    *out_blob = nullptr;
    *out_size = 0;
    return 0;
}
int gpu_hd_textures_residency_load(const u8*, size_t) { return 0; }
void gpu_hd_textures_suppress_dumps(int) {}
