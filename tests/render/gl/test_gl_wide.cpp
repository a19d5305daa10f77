// Native-wide surfaces, mask stencils and high-resolution window tiles on llvmpipe, driven
// through the renderer table's widescreen slots: surface sizes and the centre copy, the slot
// limits and configuration changes, clears with their stencil, the aspect fit, the wide
// surface against the software renderer's at scale 1, mask-checked drawing after unmasked
// textured drawing, the tile choices with their messages, and the replay of queued draws.
#include <cstdio>
#include <utility>

#include "render/gl/gl_wide.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "tests/render/gl/gl_fixture.h"

namespace {

const GpuBackend& gl(void) { return *gl_backend_get(); }

u32 pixel(const std::vector<u32>& px, int w, int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; }

// The 15 colour bits of a word read back from a surface (B, G, R bytes).
u16 rgb15(u32 p) { return u16((p >> 19 & 31) | (p >> 11 & 31) << 5 | (p >> 3 & 31) << 10); }

// A texture's level-0 width and height.
std::pair<int, int> texture_size(GLuint tex)
{
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glBindTexture(GL_TEXTURE_2D, 0);
    return {w, h};
}

class GlWide : public GlTest {
protected:
    void TearDown() override
    {
        gl_renderer_set_wide_fast(1);
        gl_renderer_set_ws_ablate(0);
        set_switch("PSX_GL_HIRES_WINDOW", nullptr);
        set_switch("PSX_GL_MAX_DIM", nullptr);
        set_switch("PSX_GL_VRAM_BUDGET_MB", nullptr);
        GlTest::TearDown();
    }

    std::vector<u32> dump(int base, u32* w = nullptr, u32* h = nullptr)
    {
        std::vector<u32> px(size_t(s_out_scale) * size_t(glw::g_wide_w) * 512u * size_t(s_out_scale));
        u32 ow = 0, oh = 0;
        EXPECT_EQ(glb_wide_dump_full(px.data(), 0, &ow, &oh, base), int(px.size()));
        if (w)
            *w = ow;
        if (h)
            *h = oh;
        return px;
    }

    // The 426-wide surface of base 0 read at scale 2, as colour words of its VRAM pixels.
    std::vector<u16> wide_at_2x(void)
    {
        const std::vector<u32> px = dump(0);
        std::vector<u16> words;
        for (int y = 0; y < 512; y++)
            for (int x = 0; x < 426; x++)
                words.push_back(rgb15(px[size_t(y) * 2 * 852 + size_t(x) * 2]));
        return words;
    }
};

TEST_F(GlWide, SurfacesAtScaleFourAndTheCentreCopy)
{
    ASSERT_TRUE(start_drawing(4));
    gl().wide_configure(426, 53);
    gl().wide_set_target(0);
    ASSERT_NE(glw::g_wide_cur, 0u);
    const int slot = wide_slot_of(glw::g_wide_cur);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(texture_size(s_wide_tex[slot]), std::make_pair(1704, 2048));
    // VRAM columns [0, 320) in red, the column after them in blue (over the start's upload).
    flush_cpu_upload();
    draw_on_gpu(0, 0, 319, 239, 1, 0, 0, 0);
    draw_on_gpu(320, 0, 320, 239, 0, 0, 1, 0);
    u32 w = 0, h = 0;
    const std::vector<u32> px = dump(0, &w, &h);
    EXPECT_EQ(w, 1704u);
    EXPECT_EQ(h, 2048u);
    EXPECT_EQ(pixel(px, 1704, 53 * 4 - 1, 8), 0u); // margin untouched
    EXPECT_EQ(pixel(px, 1704, 53 * 4, 8), 0xFF0000u);
    EXPECT_EQ(pixel(px, 1704, (53 + 320) * 4 - 1, 8), 0xFF0000u);
    EXPECT_EQ(pixel(px, 1704, (53 + 320) * 4, 8), 0u);

    // The display reader: full rows at a sufficient stride, nothing at a short one.
    std::vector<u32> rows(size_t(1704) * 8, 0x12345678u);
    EXPECT_EQ(glb_render_wide_display(rows.data(), 1704 * 4, 0, 2, 2), 1704 * 8);
    EXPECT_EQ(rows[53 * 4] & 0xFFFFFF, 0xFF0000u);
    std::vector<u32> short_rows(size_t(1704) * 8, 0x12345678u);
    EXPECT_EQ(glb_render_wide_display(short_rows.data(), 1704 * 4 - 4, 0, 2, 2), 0);
    for (u32 p : short_rows)
        ASSERT_EQ(p, 0x12345678u);
    // A capacity below one row reads nothing.
    EXPECT_EQ(glb_wide_dump_full(rows.data(), 1703, &w, &h, 0), 0);
    EXPECT_EQ(gl_test_debug_errors(), 0);
}

TEST_F(GlWide, FourSlotsAMarginChangeKeepsThemAWidthChangeFreesThem)
{
    ASSERT_TRUE(start_drawing(1));
    gl().wide_configure(426, 53);
    const int bases[4] = {0, 320, 640, 960};
    GLuint fbos[4];
    for (int i = 0; i < 4; i++) {
        gl().wide_set_target(bases[i]);
        fbos[i] = glw::g_wide_cur;
        ASSERT_NE(fbos[i], 0u);
    }
    gl().wide_set_target(100); // a fifth base: no surface, 4:3 presentation
    EXPECT_EQ(glw::g_wide_cur, 0u);
    std::vector<u32> row(426 * 4);
    EXPECT_EQ(glb_render_wide_display(row.data(), 426 * 4, 100, 0, 1), 0);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(s_wide_fbo[i], fbos[i]);
        EXPECT_EQ(s_wide_base[i], bases[i]);
    }
    gl().wide_configure(426, 40);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(s_wide_fbo[i], fbos[i]);
    EXPECT_EQ(glw::g_wide_off, 40);
    gl().wide_configure(400, 40);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(s_wide_fbo[i], 0u);
    EXPECT_EQ(glw::g_wide_cur, 0u);

    // Beyond the GPU limit: no surface and the line once per width.
    const int limit = s_gl_max_dim;
    s_gl_max_dim = 300;
    testing::internal::CaptureStdout();
    gl().wide_set_target(0);
    gl().wide_set_target(0);
    gl().wide_configure(420, 40);
    gl().wide_set_target(0);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    s_gl_max_dim = limit;
    EXPECT_EQ(glw::g_wide_cur, 0u);
    const std::string first = "corvane: GL native-wide surface 400x512 at 1x exceeds the GPU limit 300; presenting 4:3\n";
    const std::string second = "corvane: GL native-wide surface 420x512 at 1x exceeds the GPU limit 300; presenting 4:3\n";
    EXPECT_EQ(out, first + second);
    EXPECT_EQ(gl_test_debug_errors(), 0);
}

TEST_F(GlWide, ClearSetsAlphaAndStencilAblationOneSkipsIt)
{
    ASSERT_TRUE(start_drawing(2));
    gl().wide_configure(426, 53);
    gl().wide_clear(0, 10, 20, 0x8000);
    const int slot = wide_slot_of(GLuint(wide_fbo_for(0)));
    ASSERT_GE(slot, 0);
    const int W = 852, H = 1024;
    std::vector<u16> words = fbo_words(s_wide_fbo[slot], W, H, 1);
    std::vector<u8> stencil = fbo_stencil(s_wide_fbo[slot], W, H);
    for (int y : {0, 19, 20, 59, 60, 1023}) {
        const bool in = y >= 20 && y < 60;
        for (int x : {0, 425, 851}) {
            EXPECT_EQ(words[size_t(y) * W + size_t(x)], in ? 0x8000 : 0) << x << "," << y;
            EXPECT_EQ(stencil[size_t(y) * W + size_t(x)] & 1, in ? 1 : 0) << x << "," << y;
        }
    }
    gl_renderer_set_ws_ablate(1);
    gl().wide_clear(0, 100, 20, 0x801F);
    gl().wide_clear_margins(0, 100, 20, 0x801F, 3);
    words = fbo_words(s_wide_fbo[slot], W, H, 1);
    EXPECT_EQ(words[size_t(220) * W + 10], 0);
    gl_renderer_set_ws_ablate(0);
    // The margin clear touches only the sides asked for.
    gl().wide_clear_margins(0, 100, 20, 0x001F, 1);
    words = fbo_words(s_wide_fbo[slot], W, H, 1);
    EXPECT_EQ(words[size_t(220) * W + 105], 0x001F);
    EXPECT_EQ(words[size_t(220) * W + 106], 0);
    EXPECT_EQ(words[size_t(220) * W + 851], 0);
    EXPECT_EQ(gl_test_debug_errors(), 0);
}

TEST_F(GlWide, FitWideAspect)
{
    set_switch("PSX_GL_MAX_DIM", "4096");
    ASSERT_TRUE(start(8));
    ASSERT_EQ(s_out_scale, 8);
    struct Case {
        int width, num, den, changed, want_num, want_den;
    };
    const Case cases[] = {
        {320, 32, 9, 1, 511, 240}, // needs 854 > 512
        {320, 16, 9, 0, 16, 9},    // needs 426
        {320, 4, 3, 0, 4, 3},
        {600, 32, 9, 1, 4, 3}, // wider than the surface could ever be
    };
    for (const Case& c : cases) {
        int num = c.num, den = c.den;
        EXPECT_EQ(gl_renderer_fit_wide_aspect(c.width, &num, &den), c.changed) << c.width << " " << c.num;
        EXPECT_EQ(num, c.want_num);
        EXPECT_EQ(den, c.want_den);
    }
    int num = 32, den = 9;
    EXPECT_EQ(gl_renderer_fit_wide_aspect(0, &num, &den), 0);
    EXPECT_EQ(gl_renderer_fit_wide_aspect(320, nullptr, &den), 0);
}

// The same frame through the software renderer's table and ours, fills through the wide clear
// as the GPU core sends them.
void draw_wide_frame(const GpuBackend& b, const std::vector<u16>& texels)
{
    gl_wide_scene_begin(b, texels, 64, 64, 0x0C63);
    b.wide_clear_margins(0, 0, 240, 0x1084, 3);
    const u16 tp = 10 | 2 << 7; // 15-bit texels from x 640
    b.draw_flat_rect(20, 20, 50, 30, 0x001F);
    b.draw_flat_rect(-30, 60, 80, 20, 0x03E0);  // into the left margin
    b.draw_flat_rect(0, 100, 320, 20, 0x7C00);  // a backdrop: the whole wide width
    b.draw_flat_rect(290, 130, 60, 10, 0x7FFF); // into the right margin
    b.draw_textured_rect(100, 150, 32, 32, 0, 0, 0, 0, tp);
    b.draw_textured_rect(-20, 190, 40, 16, 8, 8, 0, 0, tp);
    b.draw_textured_rect(300, 200, 40, 16, 16, 4, 0, 0, tp);
    b.draw_textured_rect_scaled(150, 40, 48, 24, 0, 0, 32, 32, 0, 0, tp);
}

TEST_F(GlWide, ScaleOneMatchesTheSoftwareRenderersWideSurface)
{
    std::vector<u16> texels(64 * 64);
    for (size_t i = 0; i < texels.size(); i++)
        texels[i] = u16((i * 37 + (i >> 6) * 11) & 0x7FFF) | 1;
    for (int fast : {1, 0}) {
        SCOPED_TRACE(fast ? "fast path" : "full mirror");
        ASSERT_TRUE(start_drawing(1));
        gl_renderer_set_wide_fast(fast);
        draw_wide_frame(gl(), texels);
        const std::vector<u32> got = dump(0);
        gl().wide_configure(0, 0);
        gl_renderer_shutdown();

        SW_BACKEND.init(vram_);
        SW_BACKEND.set_scale(1);
        draw_wide_frame(SW_BACKEND, texels);
        std::vector<u32> want(426 * 512);
        u32 w = 0, h = 0;
        ASSERT_EQ(SW_BACKEND.wide_dump_full(want.data(), int(want.size()), &w, &h, 0), int(want.size()));
        SW_BACKEND.wide_configure(0, 0);
        std::string first;
        EXPECT_EQ(gl_wide_differences(got, want, &first), 0) << first;
        EXPECT_EQ(gl_test_debug_errors(), 0);
    }
}

// Masked sprite texels drawn without mask checking, then a mask-checked flat rectangle over
// them: wherever the sprite left the mask bit, its texel stays.
void masked_scene(const GpuBackend& b)
{
    std::vector<u16> texels(64 * 64);
    for (size_t i = 0; i < texels.size(); i++)
        texels[i] = (i & 1) ? u16(0x8000 | 0x001F) : u16(0x03E0); // masked red, unmasked green
    b.vram_transfer_in(640, 0, 64, 64, texels.data());
    b.wide_configure(426, 53);
    b.wide_set_target(0);
    b.fill_rect(0, 0, 320, 256, 0);
    b.wide_clear(0, 0, 256, 0);
    const u16 tp = 10 | 2 << 7;
    b.draw_textured_rect(-40, 20, 64, 40, 0, 0, 0, 0, tp);  // margin and centre
    b.draw_textured_rect(280, 80, 64, 40, 0, 0, 0, 0, tp);  // centre and right margin
    b.draw_textured_rect(100, 140, 64, 40, 0, 0, 0, 0, tp); // centre only
    b.set_mask_bits(0, 1);
    b.draw_flat_rect(-60, 0, 440, 200, 0x7C00);
}

// Checks a picture of VRAM-pixel words (first column x0 of VRAM, w wide) for the scene.
void expect_masked_kept(const std::vector<u16>& words, int w, int vram_x0, int x_from, int x_to, const char* what)
{
    long bad = 0;
    for (int y = 0; y < 200; y++)
        for (int x = x_from; x < x_to; x++) {
            const u16 got = words[size_t(y) * size_t(w) + size_t(x - vram_x0)];
            const int sx = x, sy = y;
            // Which sprite (if any) covers this VRAM pixel, and its texel's mask bit.
            int u = -1;
            if (sx >= -40 && sx < 24 && sy >= 20 && sy < 60)
                u = sx + 40;
            else if (sx >= 280 && sx < 344 && sy >= 80 && sy < 120)
                u = sx - 280;
            else if (sx >= 100 && sx < 164 && sy >= 140 && sy < 180)
                u = sx - 100;
            const u16 want = u >= 0 && (u & 1) ? u16(0x801F) : u16(0x7C00);
            if ((got & 0x7FFF) != (want & 0x7FFF))
                bad++;
        }
    EXPECT_EQ(bad, 0) << what;
}

TEST_F(GlWide, MaskCheckedDrawKeepsMaskedPixels)
{
    for (int fast : {1, 0}) {
        SCOPED_TRACE(fast ? "fast path" : "full mirror");
        ASSERT_TRUE(start_drawing(2));
        gl_renderer_set_wide_fast(fast);
        masked_scene(gl());
        gl_renderer_sync_cpu();
        std::vector<u16> vram(vram_, vram_ + 1024 * 512);
        expect_masked_kept(vram, 1024, 0, 0, 344, "scaled surface");
        expect_masked_kept(wide_at_2x(), 426, -53, -53, 373, "wide surface");
        gl().wide_configure(0, 0);
        gl_renderer_shutdown();
        EXPECT_EQ(gl_test_debug_errors(), 0);
    }
}

TEST_F(GlWide, MaskCheckedDrawKeepsMaskedPixelsInWindowTiles)
{
    set_switch("PSX_GL_HIRES_WINDOW", "1");
    ASSERT_TRUE(start_drawing(2));
    ASSERT_EQ(s_hiw, 1);
    const GlHiwTile* t = hiw_ensure(0, 320);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->x0, 0);
    ASSERT_EQ(t->x1, 320);
    masked_scene(gl());
    hiw_flush_queue();
    expect_masked_kept(fbo_words(s_hiw_t[0].fbo, 640, 1024, 2), 320, 0, 0, 320, "tile");
    expect_masked_kept(wide_at_2x(), 426, -53, -53, 373, "wide surface");
    EXPECT_EQ(gl_test_debug_errors(), 0);
}

// ---- Window tiles --------------------------------------------------------------------------

struct TileRange {
    int x0, x1;
};

std::vector<TileRange> tiles(void)
{
    std::vector<TileRange> out;
    for (int i = 0; i < s_hiw_n; i++)
        out.push_back({s_hiw_t[i].x0, s_hiw_t[i].x1});
    return out;
}

bool operator==(const TileRange& a, const TileRange& b) { return a.x0 == b.x0 && a.x1 == b.x1; }
void PrintTo(const TileRange& t, std::ostream* os) { *os << "[" << t.x0 << "," << t.x1 << ")"; }

TEST_F(GlWide, WindowTileChoices)
{
    struct Case {
        const char *max_dim, *budget;
        std::vector<TileRange> ranges; // asked in order
        std::vector<TileRange> want;
        std::string message; // the one "does not fit" line, or ""
    };
    const char* const none = "";
    const Case cases[] = {
        {nullptr, nullptr, {{0, 320}, {320, 640}}, {{0, 640}}, none},
        // The union is wider than the limit: the second range gets its own tile.
        {"2048", nullptr, {{0, 320}, {320, 640}}, {{0, 320}, {320, 640}}, none},
        {nullptr, nullptr, {{1000, 1024}}, {{960, 1024}}, none},
        // Neither the union nor a second tile fits 30 MiB at 4x (20 MiB a 320-column tile).
        {nullptr, "30", {{0, 320}, {320, 640}, {320, 640}}, {{0, 320}},
         "corvane: GL high-resolution window [320,640) at 4x does not fit beside 1 tile (GPU limit %d, 30 MiB "
         "budget); that display presents at 1x\n"},
        // Four tiles apart and a fifth range: every union is too wide, a fifth tile too many.
        {"2048", nullptr, {{0, 64}, {576, 640}, {960, 1024}, {256, 320}, {448, 512}, {448, 512}},
         {{0, 64}, {576, 640}, {960, 1024}, {256, 320}},
         "corvane: GL high-resolution window [448,512) at 4x does not fit beside 4 tiles (GPU limit 2048, 2048 MiB "
         "budget); that display presents at 1x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "max_dim " << (c.max_dim ? c.max_dim : "unset") << " budget "
                                        << (c.budget ? c.budget : "unset") << " first " << c.ranges[0].x0);
        set_switch("PSX_GL_HIRES_WINDOW", "1");
        set_switch("PSX_GL_MAX_DIM", c.max_dim);
        set_switch("PSX_GL_VRAM_BUDGET_MB", c.budget);
        std::string start_lines;
        ASSERT_TRUE(start(4, &start_lines)) << start_lines;
        ASSERT_EQ(s_out_scale, 4);
        testing::internal::CaptureStdout();
        for (const TileRange& r : c.ranges)
            hiw_ensure(r.x0, r.x1);
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(tiles(), c.want);
        std::string message;
        if (!c.message.empty()) {
            char b[256];
            std::snprintf(b, sizeof b, c.message.c_str(), s_gl_max_dim);
            message = b;
        }
        const size_t at = out.find("does not fit");
        if (message.empty()) {
            EXPECT_EQ(at, std::string::npos) << out;
        } else {
            EXPECT_NE(out.find(message), std::string::npos) << out;
            EXPECT_EQ(out.find("does not fit", at + 1), std::string::npos) << out;
        }
        EXPECT_NE(out.find("corvane: GL high-resolution window x=[" + std::to_string(c.want[0].x0) + ","), std::string::npos)
            << out;
        gl_renderer_shutdown();
        EXPECT_EQ(gl_test_debug_errors(), 0);
    }
}

TEST_F(GlWide, QueuedDrawsReplayInOrderIntoTilesAndWideSurfaces)
{
    set_switch("PSX_GL_HIRES_WINDOW", "1");
    ASSERT_TRUE(start_drawing(2));
    ASSERT_NE(hiw_ensure(0, 320), nullptr);
    std::vector<u16> texels(64 * 64, 0x03E0);
    gl().vram_transfer_in(640, 0, 64, 64, texels.data());
    gl().wide_configure(426, 53);
    gl().wide_set_target(0);
    u64 queued0 = 0, flushes0 = 0;
    hiw_queue_counts(&queued0, &flushes0);
    // Red, then a green sprite over its right half, then blue over the sprite's right half:
    // each reaching into the left margin so that the wide surface draws them too.
    gl().draw_flat_rect(-40, 10, 80, 20, 0x001F);
    gl().draw_textured_rect(0, 10, 40, 20, 0, 0, 0, 0, 10 | 2 << 7);
    gl().draw_flat_rect(20, 10, 20, 20, 0x7C00);
    const std::vector<u32> px = dump(0); // flushes the queue
    u64 queued = 0, flushes = 0;
    hiw_queue_counts(&queued, &flushes);
    EXPECT_EQ(queued - queued0, 3u);
    const std::vector<u16> tile = fbo_words(s_hiw_t[0].fbo, 640, 1024, 2);
    struct Probe {
        int x;
        u16 want;
    };
    for (const Probe& p : {Probe{-30, 0x001F}, Probe{-1, 0x001F}, Probe{5, 0x03E0}, Probe{19, 0x03E0},
                           Probe{25, 0x7C00}, Probe{39, 0x7C00}}) {
        EXPECT_EQ(rgb15(px[size_t(15) * 2 * 852 + size_t(p.x + 53) * 2]), p.want) << "wide x " << p.x;
        if (p.x >= 0) {
            EXPECT_EQ(tile[size_t(15) * 320 + size_t(p.x)] & 0x7FFF, p.want) << "tile x " << p.x;
        }
    }
    EXPECT_EQ(gl_test_debug_errors(), 0);
}

} // namespace
