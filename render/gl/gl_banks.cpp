// Outside textures of the OpenGL renderer: mod texture banks (16-bit VRAM-format texels a mod
// attaches to GP0 packets, one R16UI texture per bank id, made on first selection), the
// replacement-texture cache (256 RGBA8 textures under a 128 MiB budget, least recently used
// evicted first) and the texture-replacement native mode, in which the CPU VRAM image is
// authoritative. Called by the GPU core's dispatch, the replacement session and the textured
// draw (gl_geometry.cpp); the render thread's execution of recorded texture-replacement notes.
#include <cstring>

#include "mods/runtime/mod_runtime.h"
#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_wide.h"
#include "render/textures/gpu_hd_textures.h"
#include "runtime/gpu/gpu_frontend.h"

// Keeps the GL textures that come from outside VRAM and decides when draws may use them. Selecting
// a bank uploads its texels on first use and leaves the texture name in s_selected_bank_tex for
// later draws; a replacement image goes through hd_cache_texture_for, which finds its texture or
// makes room and uploads it. Pending batches hold texture names, so eviction, forgetting a range
// and clearing the cache flush them before deleting. Switching native mode first finishes queued
// work, and turning it on also drops the selected bank.
GLuint s_selected_bank_tex;
// Set when texture unit 1 should read s_raw_tex while unit 0 reads the bank; see
// flush_tex_batch_impl.
int s_selected_bank_live_clut;
// While nonzero, a request to turn native mode on is only noted as pending.
int s_rth_a0_open;
// Test hooks: when set, they replace the real sources in gl_hd_acquire and gl_bank_pixels.
int (*g_gl_test_hd_acquire)(u16, u16, u16, const int*, u32, int, GpuHdTextureImage*);
const u16* (*g_gl_test_bank_pixels)(u32, int*, int*);

namespace {

// A 1024 x 1024 image takes 4 MiB, so 32 of them fill the budget long before the slots run out.
enum : u64 { k_cache_budget = 134217728 };
enum { k_cache_entries = 256 };

// A slot is in use while texture is nonzero. key and generation together identify the image, and
// bytes is the slot's share of s_hd_gl_cache_bytes.
struct CacheEntry {
    u64 generation, key, last_use;
    GLuint texture;
    u64 bytes;
    int width, height;
};

// Indexed by bank id; 0 means not uploaded, and entry 0 stays empty because id 0 selects no bank.
GLuint s_bank_tex[65536];
CacheEntry s_hd_gl_cache[k_cache_entries];
u64 s_hd_gl_cache_clock, s_hd_gl_cache_bytes;
int s_hd_authority_pending;

// A nearest, clamped texture holding the pixels, or 0 (nothing left) when GL refuses it.
GLuint upload_texture(GLenum internal_format, int w, int h, GLenum format, GLenum type, const void* pixels)
{
    // Old errors are dropped so that the check below sees only those of this upload.
    gl_discard_errors();
    GLuint t = make_tex(internal_format, w, h, format, type);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, type, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &t);
        gl_discard_errors();
        return 0;
    }
    return t;
}

void flush_all(void)
{
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    hiw_flush_queue();
}

int banks_allowed(void)
{
    // gl_renderer_texture_banks_supported repeats this condition; change both together, or callers
    // are told banks work while select_bank refuses them.
    return s_raster_ok && !s_hd_native_authority && (!s_cpu_auth_dual || psx_mod_netplay_requires_texture_banks());
}

void deselect(void)
{
    s_selected_bank_tex = 0;
    s_selected_bank_live_clut = 0;
}

int select_bank(u32 id)
{
    // Cleared on every path; the live-palette variant sets it again after success.
    s_selected_bank_live_clut = 0;
    // Ids wrap to 16 bits, so 0x10000 deselects just as 0 does.
    id &= 0xFFFF;
    if (id == 0) {
        deselect();
        return 1;
    }
    if (!banks_allowed())
        return 0;
    if (!s_bank_tex[id]) {
        int w = 0, h = 0;
        const u16* pixels = gl_bank_pixels(id, &w, &h);
        // Nothing is stored on failure, so the next selection of this id tries again;
        // s_selected_bank_tex keeps its earlier value.
        if (!pixels || w <= 0 || h <= 0)
            return 0;
        gl_discard_errors();
        GLint unpack_alignment = 4, row_length = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack_alignment);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
        p_glActiveTexture(GL_TEXTURE0);
        const GLuint t = upload_texture(GL_R16UI, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_alignment);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
        if (!t)
            return 0;
        s_bank_tex[id] = t;
    }
    s_selected_bank_tex = s_bank_tex[id];
    return 1;
}

// Without a context delete_texture is 0 and only the bookkeeping is reset. An empty slot holds 0
// bytes, so freeing it leaves the total unchanged.
void free_entry(CacheEntry& e, int delete_texture)
{
    if (delete_texture && e.texture)
        glDeleteTextures(1, &e.texture);
    s_hd_gl_cache_bytes -= e.bytes;
    e = CacheEntry{};
}

// Evicts the least recently used entry (lowest index on ties); 0 when none is left.
int evict_one(void)
{
    int victim = -1;
    for (int i = 0; i < k_cache_entries; i++)
        if (s_hd_gl_cache[i].texture && (victim < 0 || s_hd_gl_cache[i].last_use < s_hd_gl_cache[victim].last_use))
            victim = i;
    if (victim < 0)
        return 0;
    // The pending textured batch may still sample the victim.
    flush_all();
    free_entry(s_hd_gl_cache[victim], 1);
    gpu_hd_textures_note_gl_cache(1);
    return 1;
}

int free_slot(void)
{
    for (int i = 0; i < k_cache_entries; i++)
        if (!s_hd_gl_cache[i].texture)
            return i;
    return -1;
}

} // namespace

const u16* gl_bank_pixels(u32 id, int* width, int* height)
{
    return g_gl_test_bank_pixels ? g_gl_test_bank_pixels(id, width, height) : mod_texture_bank_pixels(id, width, height);
}

int gl_hd_acquire(u16 texpage, u16 clut_x, u16 clut_y, const int uv[4], u32 window, int semi,
                  GpuHdTextureImage* image)
{
    if (g_gl_test_hd_acquire)
        return g_gl_test_hd_acquire(texpage, clut_x, clut_y, uv, window, semi, image);
    return gpu_hd_textures_acquire_gl_draw(texpage, clut_x, clut_y, uv, window, semi, image);
}

// ---- Banks ---------------------------------------------------------------------------------

int gl_renderer_texture_banks_supported(void)
{
    return s_raster_ok && !s_hd_native_authority && (!s_cpu_auth_dual || psx_mod_netplay_requires_texture_banks());
}

int gl_renderer_select_texture_bank(u32 bank)
{
    gl_rth_acquire("select_texture_bank");
    return select_bank(bank);
}

int gl_renderer_select_texture_bank_live_clut(u32 bank)
{
    gl_rth_acquire("select_texture_bank_live_clut");
    const int ok = select_bank(bank);
    // Has to follow select_bank, which clears the flag; bank 0 leaves it clear.
    if (ok && (bank & 0xFFFF))
        s_selected_bank_live_clut = 1;
    return ok;
}

void gl_renderer_forget_texture_bank_range(u32 first, u32 count)
{
    gl_rth_acquire("forget_texture_bank_range");
    // The 64-bit sum cannot wrap: first 0xFFFFFFFF with count 2 gives 4294967297 and is refused,
    // where 32 bits would give 1. The highest range accepted is first 65535 with count 1.
    if ((first & 0xFFFF) == 0 || count == 0 || u64(first) + count > 65536)
        return;
    if (s_ctx)
        flush_all();
    for (u32 id = first; id < first + count; id++) {
        GLuint& t = s_bank_tex[id];
        if (!t)
            continue;
        if (s_selected_bank_tex == t)
            deselect();
        if (s_ctx)
            glDeleteTextures(1, &t);
        t = 0;
    }
}

// ---- Replacement cache ---------------------------------------------------------------------

GLuint hd_cache_texture_for(const GpuHdTextureImage& image)
{
    for (CacheEntry& e : s_hd_gl_cache) {
        // A new generation misses even under the same key; the older entry stays until it is
        // evicted or the cache is cleared.
        if (e.texture && e.key == image.key && e.generation == image.generation) {
            e.last_use = ++s_hd_gl_cache_clock;
            gpu_hd_textures_note_applied();
            return e.texture;
        }
    }
    const u64 bytes = u64(image.width > 0 ? image.width : 0) * u64(image.height > 0 ? image.height : 0) * 4;
    // Rows must be packed, since the upload uses a row length of 0. A s_gl_max_dim of 0 or less
    // applies no size limit. An image larger than the whole budget is refused here, before the
    // loop below could empty the cache for nothing.
    const bool fits = image.pixels && image.width > 0 && image.height > 0 && image.span_u > 0 && image.span_v > 0 &&
                      image.stride == u32(image.width) * 4 && (s_gl_max_dim <= 0 || image.width <= s_gl_max_dim) &&
                      (s_gl_max_dim <= 0 || image.height <= s_gl_max_dim) && bytes <= k_cache_budget;
    if (!fits)
        return 0;
    // With 120 MiB held, a 16 MiB image evicts until at most 112 MiB are left.
    while (free_slot() < 0 || s_hd_gl_cache_bytes + bytes > k_cache_budget)
        if (!evict_one())
            return 0;
    gl_discard_errors();
    // upload_texture leaves its unit unbound, so unit 2 is used and the bindings of units 0 and 1
    // survive.
    p_glActiveTexture(GL_TEXTURE2);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const GLuint t = upload_texture(GL_RGBA8, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
    p_glActiveTexture(GL_TEXTURE0);
    if (!t)
        return 0;
    // The eviction loop ended with a free slot, so the index is not -1 here.
    CacheEntry& e = s_hd_gl_cache[free_slot()];
    e = {image.generation, image.key, ++s_hd_gl_cache_clock, t, bytes, image.width, image.height};
    s_hd_gl_cache_bytes += bytes;
    gpu_hd_textures_note_gl_cache(0);
    gpu_hd_textures_note_applied();
    return t;
}

int gl_renderer_hd_texture_cached(u64 key, u64 generation, int* width, int* height)
{
    // The cache belongs to the drawing thread; from elsewhere, take the context first.
    if (!gl_rth_is_render_thread())
        gl_rth_acquire("hd_texture_cached");
    for (const CacheEntry& e : s_hd_gl_cache) {
        // last_use is left alone: asking about an entry does not protect it from eviction.
        if (e.texture && e.key == key && e.generation == generation) {
            if (width)
                *width = e.width;
            if (height)
                *height = e.height;
            return 1;
        }
    }
    return 0;
}

void gl_renderer_clear_hd_texture_cache(void)
{
    gl_rth_acquire("clear_hd_texture_cache");
    if (s_ctx)
        flush_all();
    for (CacheEntry& e : s_hd_gl_cache)
        free_entry(e, s_ctx != nullptr);
    s_hd_gl_cache_bytes = 0;
}

// Test view of the cache: its byte total and entry count.
u64 gl_hd_cache_bytes(void) { return s_hd_gl_cache_bytes; }

// ---- Native mode ---------------------------------------------------------------------------

void gl_renderer_set_hd_texture_mode(int on)
{
    gl_rth_acquire("set_hd_texture_mode");
    // Each call replaces an earlier pending request, so turning the mode off also cancels one.
    s_hd_authority_pending = 0;
    if (!s_hd_native_authority && s_raster_ok && s_rth_a0_open && on) {
        s_hd_authority_pending = 1;
        return;
    }
    if (s_hd_native_authority == (on != 0))
        return;
    if (s_raster_ok) {
        // Queued draws and uploads belong to the old mode and are finished before the authority
        // changes.
        flush_flat_batch_impl();
        flush_tex_batch_impl();
        flush_cpu_upload();
        hiw_flush_queue();
        if (!on) {
            gl_renderer_restage_vram_after_savestate();
            s_hd_native_authority = 0;
        } else {
            // The CPU image first takes in the drawing it lacks, because from the next line on it
            // is the authoritative one.
            ensure_cpu();
            s_hd_native_authority = 1;
            // Banks are refused in native mode, so none may stay selected.
            deselect();
        }
    } else {
        s_hd_native_authority = on != 0;
        if (on)
            deselect();
    }
    s_fg_broken = 1;
    s_gpu_dirty = 0;
    s_cpu_dirty.valid = 0;
}

int gl_hd_authority_pending(void) { return s_hd_authority_pending; }

// ---- Notes recorded for the render thread --------------------------------------------------

void hd_note_exec(int kind, int x, int y, int w, int h, int src_x, int src_y)
{
    // The same choice of session call the front end makes when it notes directly.
    gr_hd_note_apply(kind, x, y, w, h, src_x, src_y);
}

void gl_banks_shutdown(void)
{
    // Id 0 has no texture, so the loop starts at 1; without a context the names are only
    // forgotten.
    for (u32 id = 1; id < 65536; id++) {
        if (s_bank_tex[id] && s_ctx)
            glDeleteTextures(1, &s_bank_tex[id]);
        s_bank_tex[id] = 0;
    }
    deselect();
    gl_renderer_clear_hd_texture_cache();
}
