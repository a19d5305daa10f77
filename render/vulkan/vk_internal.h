// The Vulkan renderer's shared state and the routines its files call on each other: the
// context (instance, surface, device, queue, pools), the swapchain and frame slots, the GPU
// images that mirror VRAM, the render pass, descriptors, pipelines, vertex buffers and the
// staging cache; the upload queue, the two batches, the pack and read-back, and the one
// synchronisation point. Only render/vulkan files (and the renderer's tests and benchmarks)
// include this; the program reaches the renderer through vk_renderer.h.
//
// Words: the CPU copy is the software rasteriser's VRAM image (`s_vk_vram`), written first by
// fills, pixel writes and transfers; the scaled image is `s_vram_img` (1024·scale x
// 512·scale RGBA8, alpha = mask bit) with the mask bit also in bit 0 of `s_ds_img`'s stencil;
// the raw mirror is `s_raw_img` (1024 x 512 16-bit words), which textured draws sample. An
// upload carries queued CPU rectangles to both GPU forms; a pack writes scaled pixels back
// into the raw mirror; a read-back copies the raw mirror over the CPU copy. "GPU-newer" means
// GPU work changed VRAM since the last read-back. The work buffer is the one open command
// buffer for everything but presented frames, submitted only by `vk_gpu_sync_internal`.
// "Started" is `s_ctx_ok`, "ready" is `s_ready` (set at the end of the render targets).
#pragma once

#include "render/vulkan/vk_procs.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/gpu/gpu_backend.h"

struct SDL_Window;

// ---- Log -------------------------------------------------------------------------------------

// "corvane: vulkan: <text>" on standard output (every line of the renderer goes there).
void vk_die(const char* text);
void vk_die_missing(const char* name); // "missing <name>"
void vk_log(void); // the ready line

// 1 when a create call succeeded; else 0 with its handle back to null, so that teardown skips
// it.
template <class Handle> int vk_made(VkResult result, Handle* handle)
{
    if (result == VK_SUCCESS)
        return 1;
    *handle = VK_NULL_HANDLE;
    return 0;
}

// ---- Context (vk_device.cpp) -----------------------------------------------------------------

extern SDL_Window* s_window;
extern VkInstance s_instance;
extern VkSurfaceKHR s_surface;
extern VkPhysicalDevice s_phys;
extern u32 s_qfam;
extern VkPhysicalDeviceMemoryProperties s_memprops;
extern VkDevice s_dev;
extern VkQueue s_queue;
extern VkCommandPool s_cmd_pool, s_work_pool;
extern int s_ctx_ok, s_ready;
extern int s_scale; // 1..4; the images take the value it has at start-up

// The start-up: 1 when the renderer is started (device and ready lines printed), 0 after its
// one failure line, with everything it made destroyed again. A started renderer is shut
// down first.
int vk_core_init_context(SDL_Window* window);
// Destroys everything start-up made, in reverse order, and forgets the entry points; safe
// with nothing made. The Vulkan loader library stays loaded.
void vk_core_shutdown(void);

// What start-up read of one physical device: its properties and at most 16 queue families,
// each with whether it can present to the surface.
struct VkDeviceEnum {
    VkPhysicalDevice phys;
    VkPhysicalDeviceProperties props;
    u32 nfam;
    VkQueueFamilyProperties fam[16];
    VkBool32 present[16];
};
enum { VK_MAX_DEVICES = 8 };
// The device to use (its index, with its family in *family), or -1: for each device the first
// family with graphics that can present is its candidate; a discrete GPU scores 2, any other
// 1, and a later candidate wins only with a higher score.
int vk_choose_device(const VkDeviceEnum* devices, int count, u32* family);

// Test hook: called with the enumeration results before the device choice (a test may
// rewrite them, e.g. list the one real device twice with other types or names).
extern void (*g_vk_test_edit_devices)(VkDeviceEnum* devices, int* count);

// ---- Swapchain and frame slots (vk_swapchain.cpp) ---------------------------------------------

enum { VK_MAX_SC_IMAGES = 8 };
extern VkSwapchainKHR s_swapchain;
extern VkSurfaceFormatKHR s_sc_format;
extern VkExtent2D s_sc_extent;
extern VkPresentModeKHR s_sc_present_mode; // the mode it was built with
extern u32 s_sc_count;
extern VkImage s_sc_images[VK_MAX_SC_IMAGES];
extern int s_present_mode_req; // 0 immediate, else mailbox; FIFO when not offered
extern VkCommandBuffer s_frame_cb[2];
extern VkSemaphore s_sem_acquire[2], s_sem_render[2];
extern VkFence s_fence[2];
extern u64 s_frame_idx;

// What create_swapchain read of the surface: capabilities, at most 16 formats and 8 modes.
struct VkSurfaceEnum {
    VkSurfaceCapabilitiesKHR caps;
    u32 nformats;
    VkSurfaceFormatKHR formats[16];
    u32 nmodes;
    VkPresentModeKHR modes[8];
};
// B8G8R8A8_UNORM with SRGB_NONLINEAR when listed, else the first pair (UNDEFINED when none).
VkSurfaceFormatKHR vk_choose_surface_format(const VkSurfaceFormatKHR* formats, u32 count);
// The current extent, or the window's pixel size when the surface leaves it to the swapchain.
VkExtent2D vk_choose_extent(const VkSurfaceCapabilitiesKHR& caps, int window_w, int window_h);
// Minimum + 1, lowered to the maximum when there is one.
u32 vk_choose_image_count(const VkSurfaceCapabilitiesKHR& caps);
// MAILBOX for a non-zero request, IMMEDIATE for 0; FIFO when the wanted one is not listed.
VkPresentModeKHR vk_choose_present_mode(int request, const VkPresentModeKHR* modes, u32 count);

int create_swapchain(void);
int create_sync(void);
// The swapchain and its images (not the frame slots); safe when none exists.
void vk_destroy_swapchain(void);

// Test hook: called with what create_swapchain read before it chooses.
extern void (*g_vk_test_edit_surface)(VkSurfaceEnum* surface);

// ---- Images, buffers, descriptors (vk_resources.cpp) ------------------------------------------

extern VkImage s_vram_img, s_raw_img, s_ds_img, s_scratch_img, s_up_img;
extern VkDeviceMemory s_vram_mem, s_raw_mem, s_ds_mem, s_scratch_mem, s_up_mem;
extern VkImageView s_vram_view, s_raw_view, s_ds_view, s_scratch_view, s_up_view;
extern VkImageLayout s_vram_layout, s_raw_layout, s_scratch_layout, s_up_layout;
extern VkFormat s_ds_format;
extern u16* s_vk_vram; // the CPU copy; null until the init slot gives it

extern VkRenderPass s_rpass;
extern VkFramebuffer s_fbo;
extern VkSampler s_samp;
extern VkDescriptorSetLayout s_dsl_tex, s_dsl_blit, s_dsl_pack;
extern VkDescriptorPool s_dpool;
enum { VK_BLIT_SETS = 64 };
extern VkDescriptorSet s_ds_tex, s_ds_pack, s_ds_blit_ring[VK_BLIT_SETS];
extern int s_ds_blit_idx;

enum : u32 {
    VK_GEO_VERTICES = 65536,
    VK_TEX_VERTICES = 24576,
};
extern VkBuffer s_vbuf, s_tbuf;
extern VkDeviceMemory s_vmem, s_tmem;
extern void *s_vmap, *s_tmap;

struct VkStagingEntry {
    VkBuffer buffer;
    VkDeviceMemory memory;
    u64 size; // bytes
    void* mapped;
    int in_use;
};
enum { VK_STAGING_CACHE = 16 };
extern VkStagingEntry s_staging_cache[VK_STAGING_CACHE];

// D24_UNORM_S8_UINT when it can be a depth-stencil attachment, else D32_SFLOAT_S8_UINT when
// that can, else D24_UNORM_S8_UINT all the same.
VkFormat vk_choose_ds_format(VkFormatFeatureFlags d24_optimal, VkFormatFeatureFlags d32s8_optimal);
// The first memory type allowed by the bits with all of the flags, or -1.
int vk_memory_type(u32 allowed_bits, VkMemoryPropertyFlags flags);

int create_vram_image(void);
int create_render_targets(void);
// Everything create_vram_image and create_render_targets made (not the pipelines); safe with
// nothing made.
void vk_destroy_render_targets(void);
int make_image(VkFormat format, u32 width, u32 height, VkImageUsageFlags usage, VkImageAspectFlags aspect,
    VkImage* image, VkDeviceMemory* memory, VkImageView* view);
int create_buffer_mapped(VkDeviceSize size, VkBuffer* buffer, VkDeviceMemory* memory, void** mapped);
// A staging buffer of at least size bytes (best fit from the cache, else a new one, cached
// when an entry is free): 1, or 0 with nothing made.
int make_staging(VkDeviceSize size, VkBuffer* buffer, VkDeviceMemory* memory, void** mapped);
void staging_release(VkBuffer buffer, VkDeviceMemory memory); // cached: free again; else destroyed
void staging_destroy(VkBuffer buffer, VkDeviceMemory memory);
// Test hook: the next this many make_staging calls fail (negative: every call).
extern int g_vk_test_fail_staging;

// The depth-stencil image from UNDEFINED cleared to depth 0 and stencil 0, left ready for
// attachment use.
void vk_clear_depth_stencil(VkCommandBuffer cb, VkImage image);
// One colour-aspect barrier with explicit layouts, stages and access (swapchain images).
void vk_image_barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to,
    VkPipelineStageFlags src_stage, VkAccessFlags src_access, VkPipelineStageFlags dst_stage, VkAccessFlags dst_access);
// A mapped host buffer for transfers, outside the staging cache (the presenters' own): 1, or
// 0 with nothing made; and its release. vk_free_image releases what make_image made.
int vk_host_buffer(VkDeviceSize size, VkBuffer* buffer, VkDeviceMemory* memory, void** mapped);
void vk_free_buffer(VkBuffer* buffer, VkDeviceMemory* memory);
void vk_free_image(VkImage* image, VkDeviceMemory* memory, VkImageView* view);

// The open work buffer, opened (one-time submit) when none is; counts one "oneshot". Null
// when no command buffer can be had: the caller records nothing.
VkCommandBuffer begin_oneshot(void);
extern VkCommandBuffer s_work_cb;
extern int s_work_pending;
// The work pool's command buffers: allocated once and used again after each pool reset.
enum { VK_WORK_CBS = 8 };
extern VkCommandBuffer s_work_cbs[VK_WORK_CBS];
extern int s_work_cb_count, s_work_cb_used;

// The one layout-transition rule: a barrier from the tracked layout to the new one (colour
// aspect), access and stage from each layout's row; nothing when they are equal.
void img_to(VkCommandBuffer cb, VkImage image, VkImageLayout* tracked, VkImageLayout layout);
// The barriers every pass into VRAM (or a widescreen surface) begins with: the depth-stencil
// image's writes before later tests, the colour image's writes before later reads and writes.
void vk_attachment_barriers(VkCommandBuffer cb, VkImage colour, VkImage depth_stencil);
// Begins s_rpass on the framebuffer over width x height with the full viewport.
void vk_begin_pass(VkCommandBuffer cb, VkFramebuffer fb, u32 width, u32 height);
void vk_set_scissor(VkCommandBuffer cb, int x, int y, int w, int h); // negative sizes as 0

// ---- Shaders and pipelines (vk_pipelines.cpp) -------------------------------------------------

extern VkPipelineLayout s_pl_geo, s_pl_tex, s_pl_blit, s_pl_pack;
extern VkShaderModule s_mod_geo_vs, s_mod_geo_fs, s_mod_tex_vs, s_mod_tex_fs, s_mod_blit_vs, s_mod_blit_fs;
extern VkPipeline s_pipe_pack;
enum { VK_PIPE_KEYS = 180 };
extern VkPipeline s_pipe_cache[VK_PIPE_KEYS];

enum VkPipeKind { VK_KIND_GEO = 0, VK_KIND_TEX = 1, VK_KIND_BLIT = 2 };
enum VkBlend { VK_BLEND_OPAQUE = 0, VK_BLEND_AVERAGE = 1, VK_BLEND_ADD = 2, VK_BLEND_SUB = 3, VK_BLEND_QUARTER = 4 };
enum VkStencilMode { VK_STENCIL_REPLACE = 0, VK_STENCIL_TEST = 1, VK_STENCIL_TEST_INVERT = 2 };

// Push-constant blocks, byte for byte as the shaders read them.
struct VkGeoBlock {
    float shift, x_offset, half_width;
};
struct VkTexBlock {
    float shift, x_offset, half_width;
    s32 semi_pass, mask_set, filter;
    s32 unused[2];
    s32 window[4]; // mask x, mask y, offset x, offset y (units of 8 texels)
};
struct VkBlitBlock {
    float shift;
    s32 pass, mask_set, src_div;
    s32 src_off[2];
    s32 unused[2];
    s32 rect[4]; // x0, y0, x1, y1 native, x1 and y1 exclusive
};
struct VkPackBlock {
    s32 scale, x0, y0;
};
static_assert(
    sizeof(VkGeoBlock) == 12 && sizeof(VkTexBlock) == 48 && sizeof(VkBlitBlock) == 48 && sizeof(VkPackBlock) == 12,
    "push-constant blocks");

// Vertex layouts of the geometry and textured pipelines.
struct VkGeoVertex {
    float x, y;
    float r, g, b, mask; // mask: the mask bit as 0.0 or 1.0
};
struct VkTexVertex {
    float x, y;
    float u, v;
    float r, g, b, a;
    float page_x, page_y;
    float clut_x, clut_y;
    float depth; // 0 4-bit, 1 8-bit, 2 15-bit
    float raw;
    float u_min, v_min, u_max, v_max;
    float w; // perspective weight, 0 for none
};
static_assert(sizeof(VkGeoVertex) == 24 && sizeof(VkTexVertex) == 76, "vertex layouts");

// 0.5 / scale - 1/64: where pixel centres land.
float vk_shift(void);
// The pipeline layouts, the six graphics modules, the pack module and pipeline (step 6 of the
// render targets): 1, or 0 after the failing step's line.
int vk_pipelines_create(void);
void vk_pipelines_destroy(void);
// The cached pipeline of the key, built on first use; null after "graphics pipeline create
// failed" (not cached, so the next request tries again).
VkPipeline get_pipeline(int kind, int blend, int stencil, int no_colour);
inline int vk_pipe_key(int kind, int blend, int stencil, int no_colour)
{
    return kind * 60 + blend * 6 + stencil * 2 + no_colour;
}

// A graphics pipeline with the renderer's fixed state (triangle lists, no culling, one
// sample, dynamic viewport and scissor, and the stencil reference when there is a
// depth-stencil state): null when it cannot be built.
VkPipeline vk_graphics_pipeline(VkShaderModule vs, VkShaderModule fs, const VkPipelineVertexInputStateCreateInfo& input,
    const VkPipelineDepthStencilStateCreateInfo* depth, const VkPipelineColorBlendAttachmentState& attachment,
    float constant, VkPipelineLayout layout, VkRenderPass pass);

// The embedded SPIR-V modules (generated from shaders/ at build time).
struct VkSpirv {
    const u32* words;
    u32 bytes;
};
// A shader module of the code: 1, or 0 with *out null.
int vk_shader_module(const VkSpirv& code, VkShaderModule* out);
extern const VkSpirv k_vk_spv_geo_vert, k_vk_spv_geo_frag, k_vk_spv_tex_vert, k_vk_spv_tex_frag, k_vk_spv_blit_vert,
    k_vk_spv_blit_frag, k_vk_spv_pack_comp, k_vk_spv_present_vert, k_vk_spv_present_frag;

// ---- Performance record (filled by every part, closed by the presenters) ----------------------

struct VkPerfRecord {
    u32 f;
    u64 qpc;
    u32 wait_us, acquire_us, present_us, alloc, alloc_kb, oneshot, submit, sync, pack, blit, upload, copy, geo, tex,
        wide, wclr;
};
extern VkPerfRecord s_perf_cur;

// ---- Drawing state (kept by the setter slots, read by the batches) ---------------------------

struct VkDrawState {
    int semi_on, semi_mode; // blending of following primitives, mode 0..3
    int mask_set, mask_check;
    int tex_filter;
    int window[4]; // mask x, mask y, offset x, offset y
    int mod_r, mod_g, mod_b, raw;
};
extern VkDrawState s_vk_state;
// The drawing area (inclusive native pixels), initially all of VRAM.
extern int s_da_x1, s_da_y1, s_da_x2, s_da_y2;

// An inclusive rectangle of native VRAM pixels with a valid flag.
struct VkBox {
    int valid, x0, y0, x1, y1;
};

// ---- Uploads (vk_upload.cpp) -----------------------------------------------------------------

struct VkUploadRect {
    int used, x0, y0, x1, y1; // inclusive native pixels
};
enum { VK_UP_MAX = 64 };
extern VkUploadRect s_up_q[VK_UP_MAX];
extern int s_up_n;
extern int s_d24; // the display was 24-bit at the last CPU write

void vk_up_add(int x0, int y0, int x1, int y1);
void vk_up_add_transfer(int x, int y, int w, int h);
// Uploads every queued rectangle (after both batches). Without staging it synchronises and
// tries once more; failing again, the rectangles stay queued for the next flush.
void vk_flush_cpu_upload(void);
// The next blit set of the ring, pointed at the view (synchronising first when all were
// used since the last synchronisation).
VkDescriptorSet vk_next_blit_set(VkImageView view);
// Queues a staging buffer for release at the next synchronisation (synchronising first when
// the list is full).
void vk_release_after_sync(VkBuffer buffer, VkDeviceMemory memory);

// The slot bodies of CPU writes and reads (the software rasteriser's function first on the
// CPU copy, then the upload queue with the 24-bit rule; reads make the CPU copy current
// first). vk_bind_cpu_vram is the init slot's: it keeps the image and calls sw_renderer_init.
void vk_bind_cpu_vram(u16* vram);
void vk_fill_rect(int x, int y, int w, int h, u16 colour);
void vk_vram_write(int x, int y, u16 pixel);
u16 vk_vram_read(int x, int y);
void vk_vram_transfer_in(int x, int y, int w, int h, const u16* pixels);
void vk_vram_transfer_out(int x, int y, int w, int h, u16* out);
// Whether a transfer is kept off the GPU while the display is 24-bit: a picture for the
// displayed band (gpu_upload.h), unless it covers all of VRAM. Such transfers are remembered
// in s_d24_skipped and uploaded when the display leaves 24-bit mode.
int vk_depth24_skips(int x, int y, int w, int h);
extern VkBox s_d24_skipped;

// ---- Batches (vk_batch.cpp) --------------------------------------------------------------------

extern u32 s_vbase, s_vcount, s_tbase, s_tcount;
extern int s_geo_semi, s_geo_mask, s_geo_check, s_geo_mirror_suppress;
extern VkBox s_geo_bbox;
struct VkTexKey {
    int semi; // -1 or mode 0..3
    int mask_set, mask_check, filter;
    int window[4];
};
extern VkTexKey s_tex_key;

// An untextured primitive of n vertices: uploads and the textured batch flushed, the
// geometry key settled, room made; the first of n vertex slots to write, or null before
// ready. vk_geo_commit counts the n vertices written and widens the bounding box.
VkGeoVertex* vk_geo_reserve(u32 n);
void vk_geo_commit(u32 n);
// A textured triangle (3 vertices) of the page word, CLUT and semi-transparency (-1 or mode):
// the geometry batch and uploads flushed, a pack when the primitive reads what the GPU drew,
// the batch key and room settled; the vertex slots, or null before ready. vk_tex_commit
// counts them and merges the screen box (inclusive, clipped to the draw area) into the pack
// rectangle.
VkTexVertex* vk_tex_reserve(u16 texpage, int clut_x, int clut_y, int semi);
void vk_tex_commit(u32 n, int x0, int y0, int x1, int y1);
void flush_geometry(void);
void flush_tex_batch(void);
// The draws of a flushed range into the pass begun on cb, with the x offset and half width of
// its target (0 and 512 for VRAM; a widescreen surface's mirror gives its own).
void vk_geo_draws(VkCommandBuffer cb, u32 first, u32 count, float x_offset, float half_width);
void vk_tex_draws(VkCommandBuffer cb, u32 first, u32 count, float x_offset, float half_width);
// The blend type and stencil mode of the current mask bits, and their reference.
int vk_stencil_mode(int mask_set, int mask_check);
int vk_stencil_ref(int mask_set, int mask_check);

// ---- Coherence (vk_coherence.cpp) --------------------------------------------------------------

extern VkBox s_pack_rect;
extern int s_gpu_newer;
enum { VK_PENDING_MAX = 1024 };
extern VkBuffer s_pending_buf[VK_PENDING_MAX];
extern VkDeviceMemory s_pending_mem[VK_PENDING_MAX];
extern int s_pending_n;

void vk_pack_flush(void);
void vk_ensure_cpu(void);
void vk_gpu_sync_internal(void);
// The whole of VRAM uploaded again after a loaded state (the public restage's body).
void vk_core_restage_vram(void);
// The public CPU sync's body: vk_ensure_cpu once started.
void vk_core_sync_cpu(void);
// Whether GPU-drawn pixels of the pack rectangle overlap the rectangle (inclusive).
int vk_pack_overlaps(int x0, int y0, int x1, int y1);

// ---- Geometry and the table's drawing slots (vk_geometry.cpp) --------------------------------

// The precise positions and perspective weights given for the next triangle only.
struct VkNextTriangle {
    int precise;
    float px[3], py[3];
    int persp;
    float w[3];
};
extern VkNextTriangle s_vk_next;

// The sampling limits of a textured triangle (u min, v min, u max, v max) from its integer
// positions and texture coordinates; u and v may be raised by one along an axis whose
// coordinates fall across the triangle. With perspective weights only the ranges count.
void vk_triangle_uv_limits(const int x[3], const int y[3], int u[3], int v[3], int perspective, int limits[4]);
// The limits of one rectangle axis from c0 to c1 (inclusive min and max); a falling axis
// also moves both ends up by one (*c0, *c1 as the vertices take them).
void vk_rect_axis_limits(int* c0, int* c1, int* lo, int* hi);

// Three untextured vertices (colours as 0..1 floats per vertex) / a line as a one pixel wide
// quad; nothing before ready.
void vk_tri3(const float x[3], const float y[3], const float rgb[3][3]);
void vk_line_quad(float x0, float y0, float x1, float y1, const float c0[3], const float c1[3]);
// A textured triangle: colours as 0..1 floats, semi -1 or a mode; limits null for the
// triangle's own (vk_triangle_uv_limits).
void vk_textured_triangle(const int x[3], const int y[3], const int u[3], const int v[3], const float rgb[3][3],
    u16 texpage, int clut_x, int clut_y, int raw, int semi, const int* limits);
void vk_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y, u16 texpage,
    int semi);
// The VRAM-to-VRAM copy slot: wrapping at VRAM's edges on both copies.
void vk_copy_rect(int sx, int sy, int dx, int dy, int w, int h);
// The flat rectangle slot (ordinary geometry, or a full-width fill of a widescreen frame).
void vk_flat_rect(int x, int y, int w, int h, u16 colour);

// ---- Presentation (vk_present.cpp) -----------------------------------------------------------

extern int s_vk_aspect_num, s_vk_aspect_den;
// The destination rectangle (x0, y0, x1, y1) of a picture of aspect num:den letterboxed into
// a w x h swapchain.
void vk_letterbox(int w, int h, int num, int den, int out[4]);
// The rectangle of a widescreen surface of width ws with margin m (its 4:3 part e = ws - 2m).
void vk_letterbox_wide(int w, int h, int ws, int m, int out[4]);
// Where an overlay of pw x ph goes on a w x h image: position and the part shown (0 width
// or height: nothing). kind 0 messages, 1 volume, 2 rewind strip (slide 0..1), 3 menu.
struct VkOverlayPlace {
    int x, y, w, h;
};
VkOverlayPlace vk_overlay_place(int kind, int w, int h, int pw, int ph, float slide);
// Everything the presenters made (present pass, CPU present image, overlay staging); safe
// with nothing made. Called by the shutdown before the core's resources go.
void vk_present_destroy(void);
// The present pass objects that depend on the swapchain.
void pp_release_swapchain(void);
extern int s_pp_failed;
// Test hook: when set and returning non-zero, building the present pass fails.
extern int (*g_vk_test_fail_present_pass)(void);
// Test hook: overlay sources used in place of the host's (null: the host's).
struct VkOverlaySources {
    int (*osd)(const u32** pixels, int* width, int* height);
    int (*volume)(const u32** pixels, int* width, int* height);
    int (*rewind)(const u32** pixels, int* width, int* height);
    float (*slide)(void);
    int (*menu)(const u32** pixels, int* width, int* height);
    void (*done)(void);
};
extern const VkOverlaySources* g_vk_test_overlays;

// ---- Performance ring (vk_perf.cpp) ------------------------------------------------------------

enum { VK_PERF_RING = 256 };
extern VkPerfRecord s_perf_ring[VK_PERF_RING];
extern u64 s_perf_head;
extern u32 s_present_count;
// Closes the frame's record: frame number and counter, into the ring; the next starts at 0.
void vk_perf_close(void);

// ---- Widescreen surfaces (vk_wide.cpp) ---------------------------------------------------------

enum { VK_WIDE_SLOTS = 4 };
extern int s_wide_w, s_wide_offset;
extern int s_wide_cur, s_wide_cur_base;
extern int s_vk_wide_base[VK_WIDE_SLOTS];
extern VkImage s_wide_img[VK_WIDE_SLOTS];
extern VkImageView s_wide_view[VK_WIDE_SLOTS];
extern VkImageLayout s_wide_layout[VK_WIDE_SLOTS];
int vk_wide_surf_for(int base);
void vk_wide_free_all(void);
// Begins the mirrored pass into the current surface on cb (its x offset in *x_offset).
void wide_pass_begin(VkCommandBuffer cb, float* x_offset);
// Whether a flat rectangle at x of width w is a full-width fill of the current surface, and
// that fill: rows y to y + h across the whole surface.
int vk_wide_full_width(int x, int w);
void vk_wide_fill(int y, int h, const float rgb[3]);
void vk_wide_configure(int width, int margin);
void vk_wide_set_view(int enabled, int shift, int pad_left, int pad_right);
void vk_wide_set_target(int base);
void vk_wide_disable_target(void);
void vk_wide_clear(int base, int y, int h, u16 colour);
void vk_wide_clear_margins(int base, int y, int h, u16 colour, int flags);
int vk_render_wide_display(u32* out, int stride, int base, int y, int h);

// ---- The table (vk_table.cpp) ------------------------------------------------------------------

extern const GpuBackend VK_BACKEND;
// The drawing slots' bodies (vk_geometry.cpp), as the table holds them.
void vkb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 colour);
void vkb_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2, u16 c2);
void vkb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
    int v2, u16 clut_x, u16 clut_y, u16 texpage);
void vkb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1, int u1, int v1, u32 c1,
    int x2, int y2, int u2, int v2, u32 c2, u16 clut_x, u16 clut_y, u16 texpage, int raw);
void vkb_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 clut_x, u16 clut_y, u16 texpage);
void vkb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, u16 clut_x, u16 clut_y,
    u16 texpage);
void vkb_draw_line(int x0, int y0, int x1, int y1, u16 colour);
void vkb_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1);
