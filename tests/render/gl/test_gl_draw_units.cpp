// The OpenGL drawing code's rules one by one, through the GL_BACKEND slots: the batching keys
// and flush reasons read with the batch diagnostics, lines and triangles keeping their order
// in one batch, bad input (degenerate, huge and far-away primitives, zero sizes, projected
// triangles behind w = 1) drawing nothing outside the draw area, mod texture banks and the
// replacement cache with stand-ins for the mod runtime and the replacement session, and the
// native-mode switch waiting for an open upload.
#include <algorithm>
#include <cstring>
#include <vector>

#include "render/gl/gl_present.h"
#include "render/textures/gpu_hd_textures.h"
#include "runtime/gpu/gpu.h"
#include "tests/render/gl/gl_fixture.h"

namespace {

const GpuBackend& gl(void) { return *gl_backend_get(); }

// The batch counters since the last call.
struct BatchDelta {
    u64 before[9];
    BatchDelta() { gl_renderer_batch_diag(before); }
    u64 total(void)
    {
        u64 now[9];
        gl_renderer_batch_diag(now);
        return now[0] - before[0];
    }
    u64 reason(int r)
    {
        u64 now[9];
        gl_renderer_batch_diag(now);
        return now[1 + r] - before[1 + r];
    }
};

class GlDrawTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        ASSERT_TRUE(start_drawing(1));
        gl_renderer_set_texture_window_batching(1);
    }
    void TearDown() override
    {
        g_gl_test_bank_pixels = nullptr;
        g_gl_test_hd_acquire = nullptr;
        gl_renderer_set_hd_texture_mode(0);
        s_rth_a0_open = 0;
        glb_set_texture_filter(0);
        GlTest::TearDown();
    }

    // A small textured triangle from the 15-bit page at x 448.
    static void tex_tri(int x, int y, int texpage = 7 | 2 << 7)
    {
        gl().draw_textured_triangle(x, y, 0, 0, x + 8, y, 8, 0, x, y + 8, 0, 8, 0, 0, u16(texpage));
    }
    static void semi(int on, int mode) { gl().set_semi_transparency(on, mode); }
};

// ---- Batching ------------------------------------------------------------------------------

TEST_F(GlDrawTest, BatchKeysAndFlushReasons)
{
    struct Case {
        const char* what;
        void (*draw)(void);
        u64 batches; // textured flushes the sequence causes, its own final flush included
        int reason;  // the admission reason it counts (-1: none)
        u64 count;
    };
    static const Case k_cases[] = {
        {"opaque and modes 0, 1, 3 share the mixed key",
         [] {
             tex_tri(0, 0);
             for (int m : {0, 1, 3}) {
                 semi(1, m);
                 tex_tri(10 * m + 10, 0);
             }
             semi(0, 0);
         },
         1, -1, 0},
        {"mode 2 is drawn alone",
         [] {
             tex_tri(0, 0);
             semi(1, 2);
             tex_tri(10, 0);
             tex_tri(20, 0);
             semi(0, 0);
         },
         3, 0, 1},
        {"a mode-2 sprite is drawn alone as one batch",
         [] {
             tex_tri(0, 0);
             semi(1, 2);
             gl().draw_textured_rect(10, 0, 8, 8, 0, 0, 0, 0, u16(7 | 2 << 7));
             semi(0, 0);
         },
         2, 0, 1},
        {"with mask checking each semi-transparent one is alone",
         [] {
             gl().set_mask_bits(0, 1);
             tex_tri(0, 0);
             tex_tri(10, 0);
             semi(1, 1);
             tex_tri(20, 0);
             semi(0, 0);
             gl().set_mask_bits(0, 0);
         },
         2, 0, 1},
        {"a filter change splits only under mask checking",
         [] {
             gl().set_mask_bits(0, 1);
             tex_tri(0, 0);
             glb_set_texture_filter(1);
             tex_tri(10, 0);
             glb_set_texture_filter(0);
             gl().set_mask_bits(0, 0);
             tex_tri(20, 0);
             glb_set_texture_filter(1);
             tex_tri(30, 0);
             glb_set_texture_filter(0);
         },
         3, 3, 1},
        {"a window change splits when window batching is off",
         [] {
             gl_renderer_set_texture_window_batching(0);
             tex_tri(0, 0);
             gl().set_texture_window(0x21);
             tex_tri(10, 0);
             gl().set_texture_window(0);
             gl_renderer_set_texture_window_batching(1);
             tex_tri(20, 0);
             gl().set_texture_window(0x21);
             tex_tri(30, 0);
             gl().set_texture_window(0);
         },
         2, 5, 1},
        {"the mask-set bit splits",
         [] {
             tex_tri(0, 0);
             gl().set_mask_bits(1, 0);
             tex_tri(10, 0);
             gl().set_mask_bits(0, 0);
         },
         2, 2, 1},
        {"the 2,731st triangle starts a new batch",
         [] {
             for (int i = 0; i < 2731; i++)
                 tex_tri(i % 55 * 8, 256 + i / 55 * 5); // off the texture page
         },
         2, 6, 1},
    };
    for (const Case& c : k_cases) {
        BatchDelta d;
        c.draw();
        flush_flat_batch_impl();
        flush_tex_batch_impl();
        EXPECT_EQ(d.total(), c.batches) << c.what;
        if (c.reason >= 0) {
            EXPECT_EQ(d.reason(c.reason), c.count) << c.what;
        }
    }
    int ids[128];
    u64 counts[128];
    EXPECT_GT(gl_renderer_batch_sites(0, ids, counts, 128), 0);
}

TEST_F(GlDrawTest, AnEmptyFlushDrawsNothing)
{
    const u64 calls = s_draw_calls;
    BatchDelta d;
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    EXPECT_EQ(s_draw_calls, calls);
    EXPECT_EQ(d.total(), 0u);
}

// A sprite drawn by the rectangle path leaves everything as its two triangles drawn one at a
// time do: the pending vertices byte for byte, the coherence log, the dirty rectangles and
// present tiles and marks, the batch counters and draw calls (a sprite drawn alone is one batch where
// its triangles are two: one flush and half the draw calls), and the picture after the flush; with
// flipped and wrapping texture spans, alone-drawn and mask-checked modes, a full batch, a
// pending untextured batch, a sprite drawn onto the page it samples, and with precision data
// (which the rectangle path leaves to the triangles).
TEST_F(GlDrawTest, SpriteRectanglePathMatchesItsTwoTriangles)
{
    struct Case {
        const char* what;
        int x, y, w, h, u0, v0, u1, v1;
        u16 texpage;
        int semi;
        void (*before)(void);
        int alone; // drawn alone: one batch of both triangles
    };
    const u16 page4 = 5, page15 = 7 | 2 << 7;
    static const Case k_cases[] = {
        {"forward 16 x 16", 10, 12, 16, 16, 0, 0, 16, 16, page4, -1, nullptr, 0},
        {"both spans flipped", 40, 5, 20, 9, 30, 20, 10, 11, page4, -1, nullptr, 0},
        {"a span wrapping past 255", 3, 60, 40, 30, 240, 250, 280, 280, page15, 1, nullptr, 0},
        {"one texel wide, mode 2 drawn alone", 70, 70, 1, 7, 5, 5, 5, 12, page4, 2, nullptr, 1},
        {"mask checking, semi-transparent", 90, 20, 12, 12, 0, 0, 12, 12, page15, 0,
         [] { gl().set_mask_bits(1, 1); }, 1},
        {"filtered, texture window", 100, 100, 24, 8, 0, 0, 24, 8, page4, -1,
         [] {
             glb_set_texture_filter(2);
             gl().set_texture_window(0x1F | 0x1F << 5 | 1 << 10 | 2 << 15);
         }, 0},
        {"the first triangle fills the batch", 5, 200, 16, 16, 0, 0, 16, 16, page4, -1,
         [] {
             for (int i = 0; i < GL_TB_VERTS / 3 - 1; i++)
                 tex_tri(i % 200, 150);
         }, 0},
        {"an untextured batch is pending", 30, 30, 10, 10, 0, 0, 10, 10, page4, -1,
         [] { gl().draw_flat_triangle(0, 0, 20, 0, 0, 20, 0x1234); }, 0},
        {"drawn onto the page it samples", 330, 10, 32, 32, 0, 0, 32, 32, page4, -1,
         [] { tex_tri(320, 0); }, 0},
        {"precise positions are used as the triangles use them", 50, 50, 8, 8, 0, 0, 8, 8, page4, -1,
         [] {
             s_pc_valid = 1;
             const float xs[3] = {50.25f, 58.5f, 50.75f}, ys[3] = {50.5f, 50.25f, 58.75f};
             std::memcpy(s_pc_x, xs, sizeof xs);
             std::memcpy(s_pc_y, ys, sizeof ys);
         }, 0},
        {"perspective weights are used as the triangles use them", 60, 40, 8, 8, 0, 0, 8, 8, page4, -1,
         [] {
             s_pq_valid = 1;
             const float q[3] = {0.5f, 0.25f, 0.125f};
             std::memcpy(s_pq, q, sizeof q);
         }, 0},
        {"projected texture coordinates are used as the triangles use them", 70, 40, 8, 8, 0, 0, 8, 8, page4, -1,
         [] {
             s_projected_uv_valid = 1;
             const float u[3] = {0.5f, 7.25f, 1.0f}, v[3] = {0.25f, 0.75f, 7.5f};
             std::memcpy(s_projected_u, u, sizeof u);
             std::memcpy(s_projected_v, v, sizeof v);
         }, 0},
    };
    struct Result {
        std::vector<float> pending;
        std::vector<GlCohEvent> log;
        GlRect pack, cpu;
        std::vector<u64> tiles, batches;
        u64 calls, prims, textured, marks;
        std::vector<u16> picture;
    };
    auto run = [&](const Case& c, bool rect_path) {
        flush_cpu_upload();
        flush_flat_batch_impl();
        flush_tex_batch_impl();
        pack_flush();
        s_pack_dirty = GlRect{};
        s_cpu_dirty = GlRect{};
        std::memset(s_present_dirty, 0, sizeof s_present_dirty);
        gl().set_mask_bits(0, 0);
        gl().set_texture_window(0);
        glb_set_texture_filter(0);
        if (c.before)
            c.before();
        Result r;
        u64 b0[9], b1[9];
        gl_renderer_batch_diag(b0);
        const u64 seq = s_coh_seq, calls = s_draw_calls, prims = s_prims_drawn, textured = s_prims_textured;
        gl_renderer_present_probe_take(nullptr, nullptr, nullptr, nullptr); // the present marks from 0
        if (rect_path)
            gpu_textured_rect(c.x, c.y, c.w, c.h, c.u0, c.v0, c.u1, c.v1, 0, 480, c.texpage, c.semi);
        else
            gpu_textured_rect_as_triangles(c.x, c.y, c.w, c.h, c.u0, c.v0, c.u1, c.v1, 0, 480, c.texpage, c.semi);
        s_pc_valid = s_pq_valid = s_pz_valid = s_projected_uv_valid = 0;
        r.pending.assign(tb_vertices(), tb_vertices() + size_t(tb_pending()) * GL_TB_FLOATS);
        for (u64 s = seq; s < s_coh_seq; s++)
            r.log.push_back(s_coh_ring[s % GL_COH_RING]);
        r.pack = s_pack_dirty;
        r.cpu = s_cpu_dirty;
        r.tiles.assign(s_present_dirty, s_present_dirty + 32);
        gl_renderer_present_probe_take(nullptr, nullptr, &r.marks, nullptr);
        r.calls = s_draw_calls - calls;
        r.prims = s_prims_drawn - prims;
        r.textured = s_prims_textured - textured;
        flush_flat_batch_impl();
        flush_tex_batch_impl();
        gl_renderer_batch_diag(b1);
        for (int i = 0; i < 9; i++)
            r.batches.push_back(b1[i] - b0[i]);
        r.picture = fbo_words(s_hr_fbo, 1024, 512, 1);
        return r;
    };
    auto same_rect = [](const GlRect& a, const GlRect& b) {
        return a.valid == b.valid && (!a.valid || (a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1));
    };
    run(k_cases[0], true); // the first draw's one-time marks kept out of the comparisons
    for (const Case& c : k_cases) {
        const Result want = run(c, false), got = run(c, true);
        EXPECT_EQ(got.pending.size(), want.pending.size()) << c.what;
        const size_t words = std::min(got.pending.size(), want.pending.size());
        EXPECT_TRUE(words == 0 || std::memcmp(got.pending.data(), want.pending.data(), words * sizeof(float)) == 0)
            << c.what;
        ASSERT_EQ(got.log.size(), want.log.size()) << c.what;
        for (size_t i = 0; i < got.log.size(); i++) {
            const GlCohEvent &a = got.log[i], &b = want.log[i];
            EXPECT_TRUE(a.frame == b.frame && a.kind == b.kind && a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 &&
                        a.y1 == b.y1)
                << c.what << " event " << i;
        }
        EXPECT_TRUE(same_rect(got.pack, want.pack)) << c.what;
        EXPECT_TRUE(same_rect(got.cpu, want.cpu)) << c.what;
        EXPECT_EQ(got.tiles, want.tiles) << c.what;
        EXPECT_EQ(got.marks, want.marks) << c.what;
        std::vector<u64> batches = want.batches;
        batches[0] -= u64(c.alone);
        EXPECT_EQ(got.batches, batches) << c.what;
        EXPECT_EQ(got.calls, c.alone ? want.calls / 2 : want.calls) << c.what;
        EXPECT_TRUE(!c.alone || (want.calls % 2 == 0 && want.batches[0] == 2)) << c.what;
        EXPECT_EQ(got.prims, want.prims) << c.what;
        EXPECT_EQ(got.textured, want.textured) << c.what;
        EXPECT_TRUE(got.picture == want.picture) << c.what;
        EXPECT_EQ(want.prims, 2u) << c.what;
    }
}

// Lines between triangles in one untextured batch keep their drawing order, at scale 2 (line
// quads) and with high-resolution windows (native lines standing in for the quads).
TEST_F(GlDrawTest, LinesMixedWithTrianglesKeepDrawingOrder)
{
    for (const char* windows : {"0", "1"}) {
        gl_renderer_shutdown();
        set_switch("PSX_GL_HIRES_WINDOW", windows);
        ASSERT_TRUE(start(2));
        gl().set_draw_area(0, 0, 1023, 511);
        gl().fill_rect(0, 0, 64, 64, 0);
        gl().draw_flat_rect(0, 0, 40, 40, 0x001F);       // red
        gl().draw_line(0, 20, 39, 20, 0x03E0);           // green across it
        gl().draw_flat_rect(30, 10, 10, 20, 0x7C00);     // blue over the line's end
        gl().draw_line(5, 0, 5, 39, 0x7FFF);             // white over everything
        gl_renderer_sync_cpu();
        EXPECT_EQ(vram_[20 * 1024 + 10], 0x03E0) << windows;
        EXPECT_EQ(vram_[20 * 1024 + 35], 0x7C00) << windows;
        EXPECT_EQ(vram_[20 * 1024 + 5], 0x7FFF) << windows;
        EXPECT_EQ(vram_[30 * 1024 + 10], 0x001F) << windows;
    }
    set_switch("PSX_GL_HIRES_WINDOW", nullptr);
}

// ---- Bad input -----------------------------------------------------------------------------

TEST_F(GlDrawTest, BadInputDrawsNothingOutsideTheDrawArea)
{
    gl().fill_rect(0, 0, 1024, 512, 0x1234);
    gl().set_draw_area(100, 100, 199, 199);
    gl().draw_flat_triangle(150, 150, 150, 150, 150, 150, 0x7FFF);            // a point
    gl().draw_flat_triangle(100, 100, 150, 150, 199, 199, 0x7FFF);            // collinear
    gl().draw_flat_triangle(-30000, -30000, 30000, -30000, 0, 30000, 0x03E0); // huge
    gl().draw_gouraud_triangle(5000, 5000, 0, 6000, 5000, 0, 5000, 6000, 0);  // far away
    gl().draw_flat_rect(120, 120, 0, 50, 0x7FFF);                             // zero sizes
    gl().draw_flat_rect(120, 120, 50, 0, 0x7FFF);
    gl().draw_textured_rect(120, 120, 0, 0, 0, 0, 0, 0, 7 | 2 << 7);
    gl().fill_rect(300, 300, 0, 10, 0x7FFF);
    gl().copy_rect(0, 0, 300, 300, 0, 0);
    gl().draw_line(-5000, -5000, 5000, 5000, 0x7FFF);
    tex_tri(-20000, -20000);
    GlProjectedVertex behind[3] = {{0, 0, 0.5, 0, 0, 1, 1, 1}, {10, 0, 0.2, 10, 0, 1, 1, 1}, {0, 10, 0.9, 0, 10, 1, 1, 1}};
    EXPECT_EQ(gl_renderer_draw_projected_triangle(behind, 7 | 2 << 7, 0, 0, 1, -1, 1), 0);
    gl_renderer_sync_cpu();
    int outside = 0;
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 1024; x++)
            if ((x < 100 || x > 199 || y < 100 || y > 199) && vram_[y * 1024 + x] != 0x1234)
                outside++;
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(vram_[180 * 1024 + 120], 0x03E0) << "the huge triangle covers the area";
    gl().set_draw_area(0, 0, 1023, 511);
}

TEST_F(GlDrawTest, ProjectedTriangleCrossingWOneIsCutAndDrawn)
{
    gl().fill_rect(0, 0, 1024, 512, 0);
    for (int i = 0; i < 64; i++)
        gl().vram_write(448 + i, 0, 0x7FFF);
    gl().set_draw_area(0, 0, 255, 255);
    // w from 0.5 to 2: the part in front of w = 1 is drawn as a fan.
    GlProjectedVertex v[3] = {{20, 20, 2, 0, 0, 0.5, 0.5, 0.5}, {200, 20, 2, 8, 0, 0.5, 0.5, 0.5},
                              {10, 10, 0.5, 0, 0, 0.5, 0.5, 0.5}};
    gl_renderer_draw_projected_triangle(v, 7 | 2 << 7, 0, 0, 1, -1, 0);
    gl_renderer_sync_cpu();
    EXPECT_EQ(vram_[10 * 1024 + 40], 0x7FFF);
    gl().set_draw_area(0, 0, 1023, 511);
}

// ---- Texture banks -------------------------------------------------------------------------

const u16* fake_bank(u32 id, int* w, int* h)
{
    static u16 texels[16 * 4];
    *w = *h = 0;
    if ((id & 0xFFFF) == 0 || (id & 0xFFFF) > 3)
        return nullptr;
    for (u16& t : texels)
        t = u16(0x001F + id);
    *w = 16;
    *h = 4;
    return texels;
}

TEST_F(GlDrawTest, TextureBanks)
{
    g_gl_test_bank_pixels = fake_bank;
    EXPECT_EQ(gl_renderer_texture_banks_supported(), 1);
    EXPECT_EQ(gl_renderer_select_texture_bank(0x10000), 1) << "id 0x10000 is id 0";
    EXPECT_EQ(s_selected_bank_tex, 0u);
    EXPECT_EQ(gl_renderer_select_texture_bank(7), 0) << "a bank without pixels";
    ASSERT_EQ(gl_renderer_select_texture_bank(1), 1);
    const GLuint first = s_selected_bank_tex;
    EXPECT_NE(first, 0u);
    // A bank sprite samples the bank, not VRAM (15-bit texels at page origin 0).
    gl().fill_rect(0, 0, 64, 64, 0);
    gl().draw_textured_rect(0, 0, 8, 2, 0, 0, 0, 0, 0 | 2 << 7);
    gl_renderer_select_texture_bank(0);
    gl_renderer_sync_cpu();
    EXPECT_EQ(vram_[0], 0x001F + 1);
    ASSERT_EQ(gl_renderer_select_texture_bank(1), 1);
    EXPECT_EQ(s_selected_bank_tex, first) << "uploaded once";
    gl_renderer_forget_texture_bank_range(65535, 2);
    EXPECT_EQ(s_selected_bank_tex, first) << "a range past 65,535 is refused";
    gl_renderer_forget_texture_bank_range(1, 1);
    EXPECT_EQ(s_selected_bank_tex, 0u) << "forgetting the selected bank deselects it";
    gl_renderer_select_texture_bank(2);
    gl_renderer_select_texture_bank(3);
    gl_renderer_forget_texture_bank_range(1, 65535);
    EXPECT_EQ(s_selected_bank_tex, 0u);
    // Dual raster without a title profile that needs banks refuses them.
    gl_renderer_set_cpu_auth_dual(1);
    EXPECT_EQ(gl_renderer_texture_banks_supported(), 0);
    EXPECT_EQ(gl_renderer_select_texture_bank(2), 0);
    gl_renderer_set_cpu_auth_dual(0);
}

// ---- Replacement cache and native mode -----------------------------------------------------

struct FakeImage {
    int w, h;
    u64 key;
    std::vector<u8> pixels;
};
FakeImage s_offer;
int s_offers;

int fake_acquire(u16, u16, u16, const int*, u32, int, GpuHdTextureImage* image)
{
    s_offers++;
    if (s_offer.w <= 0)
        return 0;
    std::memset(image, 0, sizeof *image);
    image->pixels = s_offer.pixels.data();
    image->width = s_offer.w;
    image->height = s_offer.h;
    image->stride = u32(s_offer.w) * 4;
    image->key = s_offer.key;
    image->generation = 1;
    image->origin_u = 0;
    image->origin_v = 0;
    image->span_u = 64;
    image->span_v = 64;
    image->kind = 4;
    return 1;
}

void offer(int w, int h, u64 key, u32 rgba)
{
    s_offer = {w, h, key, std::vector<u8>(size_t(w) * size_t(h) * 4)};
    for (size_t i = 0; i < s_offer.pixels.size(); i += 4)
        std::memcpy(&s_offer.pixels[i], &rgba, 4);
}

TEST_F(GlDrawTest, ReplacementImagesShowInThePictureAndTheCacheKeepsItsBudget)
{
    g_gl_test_hd_acquire = fake_acquire;
    for (int i = 0; i < 64; i++)
        gl().vram_write(448 + i, 0, 0x7FFF);
    gl_renderer_set_hd_texture_mode(1);
    ASSERT_EQ(s_hd_native_authority, 1);
    gl_renderer_clear_hd_texture_cache();
    // An opaque red image replaces the white texels (mode 4: alpha 1 is opaque).
    offer(64, 64, 1, 0xFF0000FF);
    gl().draw_textured_rect(0, 100, 16, 1, 0, 0, 0, 0, 7 | 2 << 7);
    ASSERT_EQ(gl_renderer_hd_texture_cached(1, 1, nullptr, nullptr), 1);
    int w = 0, h = 0;
    EXPECT_EQ(gl_renderer_hd_texture_cached(1, 2, &w, &h), 0) << "another generation";
    gl_renderer_hd_texture_cached(1, 1, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    // The scaled surface shows the image; the CPU image keeps the native texels.
    u32 argb[16];
    ASSERT_EQ(gl_read_display_argb(0, 100, 16, 1, argb, 64, 16, nullptr, nullptr), 16);
    EXPECT_EQ(argb[3] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(vram_[100 * 1024 + 3], 0x7FFF);
    // 100 MiB resident, then a 4096 x 4096 image (64 MiB): old entries go until it fits.
    gl_renderer_clear_hd_texture_cache();
    for (u64 key = 10; key < 35; key++) {
        offer(1024, 1024, key, 0xFF00FF00); // 4 MiB each
        gl().draw_textured_rect(0, 100, 1, 1, 0, 0, 0, 0, 7 | 2 << 7);
    }
    EXPECT_EQ(gl_hd_cache_bytes(), 100ull << 20);
    offer(4096, 4096, 99, 0xFF00FF00);
    gl().draw_textured_rect(0, 100, 1, 1, 0, 0, 0, 0, 7 | 2 << 7);
    EXPECT_EQ(gl_hd_cache_bytes(), 128ull << 20) << "nine 4 MiB entries made room";
    EXPECT_EQ(gl_renderer_hd_texture_cached(18, 1, nullptr, nullptr), 0) << "least recently used went first";
    EXPECT_EQ(gl_renderer_hd_texture_cached(19, 1, nullptr, nullptr), 1);
    EXPECT_EQ(gl_renderer_hd_texture_cached(34, 1, nullptr, nullptr), 1);
    // Exactly 128 MiB is cached after everything else went; larger is drawn without.
    offer(8192, 4096, 100, 0xFF00FF00);
    gl().draw_textured_rect(0, 100, 1, 1, 0, 0, 0, 0, 7 | 2 << 7);
    if (s_gl_max_dim == 0 || s_gl_max_dim >= 8192) {
        EXPECT_EQ(gl_hd_cache_bytes(), 128ull << 20);
        EXPECT_EQ(gl_renderer_hd_texture_cached(99, 1, nullptr, nullptr), 0);
    }
    offer(8192, 4097, 101, 0xFF00FF00);
    gl().draw_textured_rect(0, 100, 1, 1, 0, 0, 0, 0, 7 | 2 << 7);
    EXPECT_EQ(gl_renderer_hd_texture_cached(101, 1, nullptr, nullptr), 0);
    gl_renderer_clear_hd_texture_cache();
    EXPECT_EQ(gl_hd_cache_bytes(), 0u);
    s_offer = {};
}

TEST_F(GlDrawTest, NativeModeWaitsForAnOpenUpload)
{
    s_rth_a0_open = 1;
    gl_renderer_set_hd_texture_mode(1);
    EXPECT_EQ(s_hd_native_authority, 0);
    EXPECT_EQ(gl_hd_authority_pending(), 1);
    s_rth_a0_open = 0;
    gl_renderer_set_hd_texture_mode(1);
    EXPECT_EQ(s_hd_native_authority, 1);
    EXPECT_EQ(gl_hd_authority_pending(), 0);
    gl_renderer_set_hd_texture_mode(0);
    EXPECT_EQ(s_hd_native_authority, 0);
}

} // namespace
