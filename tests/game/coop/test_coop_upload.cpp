// The retained image upload through the stand-in game's upload routine: a rectangle from a
// character arena read back from VRAM through the GPU's own read-back, sources outside both
// arenas left to the game, and rectangles that leave the arena or VRAM refused.
#include "game/coop/coop_hud.h"
#include "runtime/gpu/gpu.h"
#include "tests/game/coop/coop_fixture.h"

namespace {

VelkCoopState& state() { return g_velk_coop; }

constexpr u32 k_upload = VELK_RETAINED_UPLOAD, k_sync = 0x800EA20C, k_rect = 0x80150000;

class CoopUpload : public CoopTest {
protected:
    // Runs the game's upload with the rectangle at k_rect and the pixels at source.
    void upload(u32 x, u32 y, u32 w, u32 h, u32 source)
    {
        psx_mod_write_half(k_rect, x);
        psx_mod_write_half(k_rect + 2, y);
        psx_mod_write_half(k_rect + 4, w);
        psx_mod_write_half(k_rect + 6, h);
        script({{3, k_upload, source}});
        play();
    }
    // The rectangle as the GPU sends it back (VRAM to CPU), pixel by pixel.
    static std::vector<u16> read_back(u32 x, u32 y, u32 w, u32 h)
    {
        gpu_write_gp0(0xC0000000u);
        gpu_write_gp0(y << 16 | x);
        gpu_write_gp0(h << 16 | w);
        std::vector<u16> out;
        for (u32 i = 0; i < (w * h + 1) / 2; i++) {
            const u32 v = gpu_read_gpuread();
            out.push_back(u16(v));
            out.push_back(u16(v >> 16));
        }
        out.resize(w * h);
        return out;
    }
};

} // namespace

TEST_F(CoopUpload, ArenaRectanglesReachVramThroughTheGpu)
{
    enrolled_partner();
    for (u32 hero = 0; hero < 2; hero++) {
        const struct {
            u32 x, y, w, h, offset;
        } rects[] = {{100, 50, 7, 5, 0x100},   {1017, 500, 7, 12, 0x20000}, {0, 0, 3, 3, 0x60000 - 20},
                     {1023, 511, 1, 1, 0x300}, {200, 0, 1, 512, 0x1000},     {0, 300, 1024, 1, 0x2000}};
        for (const auto& r : rects) {
            SCOPED_TRACE(testing::Message() << "hero " << hero << " at " << r.x << "," << r.y);
            const u32 source = state().assets[hero].arena[0] + r.offset;
            std::vector<u16> image(r.w * r.h);
            for (u32 i = 0; i < image.size(); i++) {
                image[i] = u16(0x4000 + i * 97 + hero * 7 + r.x);
                psx_mod_write_half(source + 2 * i, image[i]);
            }
            upload(r.x, r.y, r.w, r.h, source);
            EXPECT_EQ(script_result(0), 0u);
            ASSERT_EQ(state().failed, 0u);
            EXPECT_EQ(read_back(r.x, r.y, r.w, r.h), image);
            const std::vector<CoopCall> c = calls();
            ASSERT_EQ(c.size(), 1u) << "the game's own upload does not run";
            EXPECT_EQ(c[0].id, k_sync);
            EXPECT_EQ(c[0].a0, 0u);
            EXPECT_EQ(state().upload_guard, 0u);
        }
    }
}

TEST_F(CoopUpload, OtherSourcesAreTheGamesAndBadRectanglesFail)
{
    enrolled_partner();
    const u32 base = state().assets[1].arena[0];
    // Outside both arenas: the game uploads, nothing recorded.
    for (const u32 source : {0x80160000u, state().assets[0].arena[0] - 4, base + 0x60000}) {
        upload(10, 10, 4, 4, source);
        EXPECT_EQ(call_ids(), std::vector<u32>{k_upload}) << std::hex << source;
        EXPECT_EQ(state().failed, 0u);
    }
    const struct {
        const char* name;
        u32 x, y, w, h, offset;
    } refused[] = {{"past the arena's end", 0, 0, 8, 2, 0x60000 - 8},
                   {"the last word past the end", 0, 0, 5, 1, 0x60000 - 4},
                   {"x outside VRAM", 1024, 0, 1, 1, 0},
                   {"negative x", 0xFFFF, 0, 1, 1, 0},
                   {"y outside VRAM", 0, 512, 1, 1, 0},
                   {"no width", 0, 0, 0, 1, 0},
                   {"no height", 0, 0, 1, 0, 0},
                   {"too wide", 0, 0, 1025, 1, 0},
                   {"too tall", 0, 0, 1, 513, 0},
                   {"unaligned source", 0, 0, 1, 1, 2}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        state().failed = 0;
        upload(r.x, r.y, r.w, r.h, base + r.offset);
        EXPECT_EQ(script_result(0), 0xFFFFFFFFu);
        EXPECT_EQ(state().failed, 9u);
        EXPECT_TRUE(calls().empty()) << "neither the wait nor the game's upload";
    }
    // The largest rectangle that fits: the arena's last word holds its last pixel.
    state().failed = 0;
    upload(0, 0, 7, 1, base + 0x60000 - 16);
    EXPECT_EQ(script_result(0), 0u);
    EXPECT_EQ(state().failed, 0u);
}
