// The renderer table's geometry on lavapipe: the sampling limits of textured triangles and
// rectangles (a falling axis shifted by one, a range across a 256-texel block widened to the
// whole block), the vertices of a zero-length line and of triangles after precise positions,
// the fill and the copy that wrap at VRAM's edges in both copies, and a read after a
// GPU-drawn triangle; the setter slots and the empty texture-replacement slots.
#include <cstring>
#include <vector>

#include "render/vulkan/vk_renderer.h"
#include "runtime/gpu/gpu.h"
#include "tests/render/vulkan/vk_fixture.h"

namespace {

using VkGeometry = VkTest;

const VkGeoVertex* queued_geo(void) { return static_cast<const VkGeoVertex*>(s_vmap) + s_vbase; }
const VkTexVertex* queued_tex(void) { return static_cast<const VkTexVertex*>(s_tmap) + s_tbase; }

TEST(VkUvLimits, TrianglesAndRectangleAxes)
{
    struct Case {
        const char* what;
        int x[3], y[3], u[3], v[3];
        int perspective;
        int limits[4];
        int u_out[3];
    } cases[] = {
        // u rises along x only: its last texel is 15, not the 16 of the far edge.
        { "u 0..16 across x", { 0, 16, 0 }, { 0, 0, 16 }, { 0, 16, 0 }, { 0, 0, 16 }, 0, { 0, 0, 15, 15 }, { 0, 16, 0 } },
        // u falls along x: the range starts one up and every u moves up by one.
        { "u 16..0 across x", { 0, 16, 0 }, { 0, 0, 16 }, { 16, 0, 16 }, { 0, 0, 16 }, 0, { 1, 0, 16, 15 },
            { 17, 1, 17 } },
        { "u 250..260", { 0, 10, 0 }, { 0, 0, 10 }, { 250, 260, 250 }, { 0, 0, 5 }, 0, { 0, 0, 255, 4 },
            { 250, 260, 250 } },
        // Along both axes at once: no edge is known, the range stays whole.
        { "u and v along x and y", { 0, 16, 0 }, { 0, 0, 16 }, { 0, 16, 16 }, { 0, 16, 16 }, 0, { 0, 0, 16, 16 },
            { 0, 16, 16 } },
        { "perspective keeps the range", { 0, 16, 0 }, { 0, 0, 16 }, { 0, 16, 0 }, { 0, 0, 16 }, 1, { 0, 0, 16, 16 },
            { 0, 16, 0 } },
        { "flat triangle", { 0, 8, 16 }, { 0, 0, 0 }, { 0, 8, 16 }, { 0, 0, 0 }, 0, { 0, 0, 16, 0 }, { 0, 8, 16 } },
    };
    for (const Case& c : cases) {
        int u[3] = { c.u[0], c.u[1], c.u[2] }, v[3] = { c.v[0], c.v[1], c.v[2] }, lim[4];
        vk_triangle_uv_limits(c.x, c.y, u, v, c.perspective, lim);
        EXPECT_EQ(std::vector<int>(lim, lim + 4), std::vector<int>(c.limits, c.limits + 4)) << c.what;
        EXPECT_EQ(std::vector<int>(u, u + 3), std::vector<int>(c.u_out, c.u_out + 3)) << c.what;
    }
    struct Axis {
        int c0, c1, lo, hi, c0_out, c1_out;
    } axes[] = {
        { 0, 16, 0, 15, 0, 16 },
        { 31, 0, 1, 31, 32, 1 }, // the mirrored sprite
        { 7, 7, 7, 7, 7, 7 },
        { 250, 262, 0, 255, 250, 262 },
    };
    for (const Axis& a : axes) {
        int c0 = a.c0, c1 = a.c1, lo, hi;
        vk_rect_axis_limits(&c0, &c1, &lo, &hi);
        EXPECT_EQ(lo, a.lo) << a.c0 << ".." << a.c1;
        EXPECT_EQ(hi, a.hi) << a.c0 << ".." << a.c1;
        EXPECT_EQ(c0, a.c0_out) << a.c0 << ".." << a.c1;
        EXPECT_EQ(c1, a.c1_out) << a.c0 << ".." << a.c1;
    }
}

TEST_F(VkGeometry, VerticesOfLinesRectanglesAndPreciseTriangles)
{
    ASSERT_EQ(start(1), 1);
    const GpuBackend* b = vk_backend_get();
    ASSERT_STREQ(b->name, "vulkan");
    EXPECT_EQ(b->wide_dump_full, nullptr);
    EXPECT_EQ(b->set_depth_triangle, nullptr);
    EXPECT_EQ(b->hd_texture_note, nullptr);
    EXPECT_EQ(b->vram_upload_open, nullptr);

    b->draw_line(100, 50, 100, 50, 0x7FFF);
    ASSERT_EQ(s_vcount, 6u);
    const float want[6][2] = { { 100.5f, 50.5f }, { 100.5f, 50.5f }, { 99.5f, 49.5f }, { 100.5f, 50.5f },
        { 99.5f, 49.5f }, { 99.5f, 49.5f } };
    for (int i = 0; i < 6; i++) {
        EXPECT_FLOAT_EQ(queued_geo()[i].x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(queued_geo()[i].y, want[i][1]) << i;
    }
    flush_geometry();

    // Precise positions belong to the next triangle only.
    b->set_precise_triangle(1, 10 << 16 | 0x8000, 20 << 16, 30 << 16, 20 << 16, 10 << 16, 40 << 16);
    b->draw_flat_triangle(10, 20, 30, 20, 10, 40, 0x001F);
    b->draw_flat_triangle(10, 20, 30, 20, 10, 40, 0x001F);
    ASSERT_EQ(s_vcount, 6u);
    EXPECT_FLOAT_EQ(queued_geo()[0].x, 10.5f);
    EXPECT_FLOAT_EQ(queued_geo()[3].x, 10.0f);
    EXPECT_FLOAT_EQ(queued_geo()[0].r, 248.0f / 255.0f) << "a 5-bit channel is 8k in the surface";
    flush_geometry();

    // The mirrored sprite: limits 1..31, vertex u 32 and 1, neutral modulation exactly 0.5.
    b->set_color_modulation(128, 128, 128, 0);
    b->draw_textured_rect_scaled(0, 0, 32, 16, 31, 0, 0, 16, 0, 480, 0x0008);
    ASSERT_EQ(s_tcount, 6u);
    const VkTexVertex& t = queued_tex()[0];
    EXPECT_EQ(t.u_min, 1.0f);
    EXPECT_EQ(t.u_max, 31.0f);
    EXPECT_EQ(t.u, 32.0f);
    EXPECT_EQ(queued_tex()[1].u, 1.0f);
    EXPECT_EQ(t.r, 0.5f);
    EXPECT_EQ(t.page_x, 512.0f);
    flush_tex_batch();
    // Each channel's modulation on its own (128 is 0.5, the shader doubles it).
    b->set_color_modulation(128, 64, 32, 0);
    b->draw_textured_rect(0, 0, 16, 16, 0, 0, 0, 480, 0x0008);
    EXPECT_EQ(queued_tex()[4].r, 0.5f);
    EXPECT_EQ(queued_tex()[4].g, 0.25f);
    EXPECT_EQ(queued_tex()[4].b, 0.125f);
    flush_tex_batch();
}

TEST_F(VkGeometry, FillAndCopyWrapAtTheEdgesInBothCopies)
{
    ASSERT_EQ(start(1), 1);
    const GpuBackend* b = vk_backend_get();
    std::memset(vram_, 0, 1024 * 512 * 2);
    vk_core_restage_vram();
    b->fill_rect(1008, 100, 32, 4, 0x1234);
    for (int x : { 1007, 1008, 1023, 0, 15, 16 }) {
        const u16 want = (x >= 1008 || x < 16) ? 0x1234 : 0;
        EXPECT_EQ(vram_[100 * 1024 + x], want) << "CPU copy, column " << x;
    }
    // A pattern wrapping at the right and the bottom edge is copied out to (300, 200), and
    // from there to a place that wraps at both edges.
    auto pattern = [](int x, int y) { return u16(0x100 + y * 20 + x); };
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 20; x++)
            vram_[size_t((506 + y) & 511) * 1024 + size_t((1010 + x) & 1023)] = pattern(x, y);
    vk_core_restage_vram();
    b->copy_rect(1010, 506, 300, 200, 20, 12);
    b->copy_rect(300, 200, 1015, 505, 20, 12);
    const std::vector<u16> cpu(vram_, vram_ + 1024 * 512);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 20; x++) {
            ASSERT_EQ(cpu[size_t(200 + y) * 1024 + size_t(300 + x)], pattern(x, y)) << "CPU copy at " << x << ", " << y;
            ASSERT_EQ(cpu[size_t((505 + y) & 511) * 1024 + size_t((1015 + x) & 1023)], pattern(x, y))
                << "CPU copy at " << x << ", " << y;
        }
    force_pack();
    const std::vector<u16> raw = raw_mirror();
    long off = 0;
    for (size_t i = 0; i < raw.size(); i++)
        off += raw[i] != cpu[i];
    EXPECT_EQ(off, 0) << "the GPU's copy differs from the CPU copy's";
    EXPECT_EQ(s_perf_cur.copy, 2u);
    // Columns 1008..1023 and 0..15 of the fill on the GPU too.
    EXPECT_EQ(raw[100 * 1024 + 1008], 0x1234);
    EXPECT_EQ(raw[100 * 1024 + 15], 0x1234);
    EXPECT_EQ(raw[100 * 1024 + 16], 0);
}

TEST_F(VkGeometry, ReadAfterAGpuTriangleReturnsTheDrawnPixel)
{
    ASSERT_EQ(start(1), 1);
    const GpuBackend* b = vk_backend_get();
    std::memset(vram_, 0, 1024 * 512 * 2);
    vk_core_restage_vram();
    b->set_mask_bits(1, 0);
    b->draw_flat_triangle(200, 200, 240, 200, 200, 240, 0x03E0);
    EXPECT_EQ(b->vram_read(205, 205), 0x83E0);
    EXPECT_EQ(b->vram_read(239, 239), 0) << "outside the triangle";
    b->set_mask_bits(0, 1);
    b->draw_flat_triangle(200, 200, 240, 200, 200, 240, 0x001F);
    EXPECT_EQ(b->vram_read(205, 205), 0x83E0) << "mask check keeps the masked pixel";
}

TEST_F(VkGeometry, SetterSlotsKeepTheDrawingState)
{
    const GpuBackend* b = vk_backend_get();
    b->set_scale(3);
    EXPECT_EQ(b->scale(), 3);
    b->set_scale(5);
    EXPECT_EQ(b->scale(), 3);
    ASSERT_EQ(start(1), 1);
    b->set_scale(2);
    EXPECT_EQ(b->scale(), 1) << "the images keep the scale they were made with";
    b->set_texture_window(3 | 5 << 5 | 7 << 10 | 9 << 15);
    EXPECT_EQ(std::vector<int>(s_vk_state.window, s_vk_state.window + 4), (std::vector<int> { 3, 5, 7, 9 }));
    b->set_semi_transparency(1, 6);
    EXPECT_EQ(s_vk_state.semi_mode, 2);
    b->set_texture_filter(2);
    EXPECT_EQ(b->texture_filter(), 1u);
    b->set_perspective_triangle(1, 1.0f, 0.0f, 2.0f);
    EXPECT_EQ(s_vk_next.persp, 0) << "a weight of 0 is not valid";
    b->set_draw_area(10, 20, 300, 200);
    int x1 = 0, y2 = 0;
    b->get_draw_area(&x1, nullptr, nullptr, &y2);
    EXPECT_EQ(x1, 10);
    EXPECT_EQ(y2, 200);
}

} // namespace
