// The texture-replacement session: the one object through which the runtime uses replacement
// textures. It opens a pack folder (a Hashes.ini pack, else a folder-layout one), is told by the
// renderers about every VRAM change so that textured draws can be traced back to the uploads
// they sample, hands the OpenGL renderer a replacement image per textured draw, offers draws
// for dumping and keeps the tracking beside save slots. At most one session per process.
// Words:
//   note       - a VRAM change reported by a renderer (GpuHdNoteKind of gpu_backend.h);
//   generation - moves with every session installed, closed or turned off; every image carries
//                the one it was acquired under, so a renderer's cached texture of an earlier
//                pack never matches again;
//   lease      - what keeps an image's pixels alive until gpu_hd_textures_release_image;
//   residency  - the pack's upload tracking as bytes ("PHDR"), kept as a slot's ".hdres".
// The session takes no lock: one thread uses it at a time, the emulation thread or, while the
// OpenGL render thread runs, that thread (notes and draws in submission order). Entries that can
// fail return 1 or 0 with the message in a caller's buffer (first byte cleared at entry).
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"

// ---- Configuration and state (emulation thread) --------------------------------------------

// Opens a session on root with the two switches and installs it in place of the current one
// (which stays on failure). A null or empty root with both switches 0 turns replacement off.
int gpu_hd_textures_configure(const char* root, int replacements, int dumps, char* error, size_t error_size);
// Reopens the current session's folder with its switches, keeping its tracking.
int gpu_hd_textures_reload(char* error, size_t error_size);
// Closes the session (renderer mode off, its cache cleared).
void gpu_hd_textures_shutdown(void);
void gpu_hd_textures_set_dump_enabled(int on);
int gpu_hd_textures_replacements_enabled(void);
int gpu_hd_textures_dump_enabled(void);
// 1 when replacements are on, else the dump switch; the renderers send notes only then.
int gpu_hd_textures_active(void);
// Forgets all tracking and compositions (the list of replaced uploads stays).
void gpu_hd_textures_reset_tracking(void);
// Only the OpenGL renderer draws replacement images; the software and Vulkan renderers offer
// draws for dumping alone. With replacements on and renderer_name (the backend drawing) not
// "opengl", prints one line saying so and returns 1; else 0.
int gpu_hd_textures_report_renderer(const char* renderer_name);

// The diagnostics record (the debug server prints it as JSON with these names, in order).
// Texts are owned by the session and stay readable until it closes.
struct GpuHdTextureDiag {
    const char* root;
    u32 active, replacements, dump;
    u32 format; // 1 Hashes.ini, 2 folder layout
    u64 draw_queries, matched_draws, ready_draws, applied_draws;
    u64 dumped_textures, replacement_count;
    const char* diagnostic;
    u64 pending_dump_sources;
    u64 composition_hits, composition_builds, composition_pixels;
    u64 gl_uploads, gl_evictions;
    u64 decoded_images, decode_evictions, decoded_bytes;
};
void gpu_hd_textures_get_diag(GpuHdTextureDiag* out);

// ---- VRAM image and counters ---------------------------------------------------------------

// A new VRAM image for the renderer (gr_init): stored, and the tracking reset.
void gpu_hd_textures_set_vram(u16* vram);
// Another copy of the same VRAM became current for the calling thread: stored only.
void gpu_hd_textures_bind_vram(u16* vram);
// While on, no draw is dumped (frame generation replays what was drawn already).
void gpu_hd_textures_suppress_dumps(int on);
// The OpenGL renderer's reports: a draw used a replacement it holds; it uploaded (0) or
// evicted (non-zero) one in its texture cache.
void gpu_hd_textures_note_applied(void);
void gpu_hd_textures_note_gl_cache(int evicted);

// ---- Tracking notes (coordinates may pass the VRAM edges; they wrap) -----------------------

void gpu_hd_textures_invalidate(int x, int y, int w, int h);
void gpu_hd_textures_begin_upload(int x, int y, int w, int h);
void gpu_hd_textures_track_upload(int x, int y, int w, int h);
// Bracket one VRAM-to-VRAM copy: begin before VRAM changes, end after.
void gpu_hd_textures_begin_copy(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void gpu_hd_textures_end_copy(void);

// ---- Save states ---------------------------------------------------------------------------

// 1 with a new malloc'd residency blob (the caller frees it) and its length; 0 with null and 0
// when there is nothing to keep (no session, no Hashes.ini pack or VRAM image).
int gpu_hd_textures_residency_save(void** out_blob, size_t* out_length);
// 1 when the blob fits the current pack and VRAM and replaced the tracking; 0 changes nothing.
int gpu_hd_textures_residency_load(const void* blob, size_t length);
// After the VRAM image was replaced wholesale: tracking reset, then the remembered replaced
// uploads whose pixels are still there are tracked again.
void gpu_hd_textures_restage(void);

// ---- Draws ---------------------------------------------------------------------------------

struct GpuHdTextureLease;
// A replacement image for one draw: RGBA rows of stride bytes (pixels null when the renderer
// holds the texture already), identified by key within generation, covering span_u x span_v
// page texels from (origin_u, origin_v). kind: 1 Hashes.ini image, 2 folder-layout image,
// 3 one marked semi-transparent, 4 composed.
struct GpuHdTextureImage {
    const u8* pixels;
    s32 width, height;
    u32 stride;
    u64 key, generation;
    s32 origin_u, origin_v;
    u32 span_u, span_v;
    u32 kind;
    GpuHdTextureLease* lease;
};
// texpage is the GP0 texture page word, uv the draw's inclusive texel bounds before the
// texture window (first column, first row, last column, last row), texture_window the GP0
// 0xE2 word. 1 with *out filled; 0 with it zeroed and the game's texture to be drawn.
int gpu_hd_textures_acquire_gl_draw(u16 texpage, u16 clut_x, u16 clut_y, const int uv[4], u32 texture_window,
                                    int semi, GpuHdTextureImage* out);
// The same without the OpenGL renderer's held-texture shortcut.
int gpu_hd_textures_acquire_draw(u16 texpage, u16 clut_x, u16 clut_y, const int uv[4], u32 texture_window, int semi,
                                 GpuHdTextureImage* out);
// Once per acquisition; zeroes the record (null and empty records accepted).
void gpu_hd_textures_release_image(GpuHdTextureImage* image);
// A draw of another renderer, offered for dumping alone.
void gpu_hd_textures_observe_draw(u16 texpage, u16 clut_x, u16 clut_y, const int uv[4], u32 texture_window, int semi);
