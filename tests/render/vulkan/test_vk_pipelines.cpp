// The renderer's GPU programs: every shader source compiles with glslangValidator to SPIR-V
// that spirv-val accepts and that is what the program embeds; all 180 graphics pipeline keys
// and the pack pipeline build on lavapipe and are cached; and the texture unit's and blend
// rules' edge cases drawn through the textured batch and read back: transparent texel 0,
// black texel 0x8000 as semi-transparent, the texture window, a 4-bit texel's palette entry,
// subtractive blending that stops at 0.
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "tests/render/vulkan/vk_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

using VkPipelines = VkTest;

const struct {
    const char* file;
    const VkSpirv* embedded;
} k_shaders[] = {
    { "geo.vert", &k_vk_spv_geo_vert },
    { "geo.frag", &k_vk_spv_geo_frag },
    { "tex.vert", &k_vk_spv_tex_vert },
    { "tex.frag", &k_vk_spv_tex_frag },
    { "blit.vert", &k_vk_spv_blit_vert },
    { "blit.frag", &k_vk_spv_blit_frag },
    { "pack.comp", &k_vk_spv_pack_comp },
    { "present.vert", &k_vk_spv_present_vert },
    { "present.frag", &k_vk_spv_present_frag },
};

TEST(VkShaders, EverySourceCompilesValidatesAndIsWhatTheProgramEmbeds)
{
    const std::filesystem::path dir = CORVANE_SOURCE_DIR "/render/vulkan/shaders";
    int sources = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        sources += entry.is_regular_file();
    EXPECT_EQ(sources, int(sizeof k_shaders / sizeof k_shaders[0])) << "a shader source the test does not know";
    ScratchDir scratch;
    for (const auto& s : k_shaders) {
        const std::string spv = (scratch / (std::string(s.file) + ".spv")).string();
        const ProcessRun c = run_process(
            { "glslangValidator", "-V", "--target-env", "vulkan1.1", "-o", spv, (dir / s.file).string() });
        ASSERT_EQ(c.status, 0) << s.file << ":\n" << c.out << c.err;
        const ProcessRun v = run_process({ "spirv-val", "--target-env", "vulkan1.1", spv });
        EXPECT_EQ(v.status, 0) << s.file << ":\n" << v.out << v.err;
        const std::vector<u8> bytes = read_file_bytes(spv);
        ASSERT_EQ(bytes.size(), s.embedded->bytes) << s.file;
        EXPECT_EQ(std::memcmp(bytes.data(), s.embedded->words, bytes.size()), 0) << s.file;
        EXPECT_EQ(bytes[4], 0) << s.file;
        EXPECT_EQ(bytes[5], 3) << s.file << ": SPIR-V 1.3 (minor version byte)";
        EXPECT_EQ(bytes[6], 1) << s.file << ": SPIR-V 1.3 (major version byte)";
    }
}

// The key's formula (kind·60 + blend·6 + stencil·2 + no colour) reaches 90 of the cache's 180
// slots: every one of them builds, each in a slot of its own.
TEST_F(VkPipelines, EveryKeyAndThePackPipelineBuild)
{
    ASSERT_EQ(start(1), 1);
    EXPECT_NE(s_pipe_pack, VK_NULL_HANDLE);
    std::set<int> keys;
    std::set<VkPipeline> pipelines;
    for (int kind = 0; kind < 3; kind++)
        for (int blend = 0; blend < 5; blend++)
            for (int stencil = 0; stencil < 3; stencil++)
                for (int no_colour = 0; no_colour < 2; no_colour++) {
                    const int key = vk_pipe_key(kind, blend, stencil, no_colour);
                    ASSERT_GE(key, 0);
                    ASSERT_LT(key, VK_PIPE_KEYS);
                    keys.insert(key);
                    const VkPipeline p = get_pipeline(kind, blend, stencil, no_colour);
                    ASSERT_NE(p, VK_NULL_HANDLE) << kind << " " << blend << " " << stencil << " " << no_colour;
                    EXPECT_EQ(s_pipe_cache[key], p);
                    EXPECT_EQ(get_pipeline(kind, blend, stencil, no_colour), p) << "the cached one";
                    pipelines.insert(p);
                }
    EXPECT_EQ(keys.size(), 90u);
    EXPECT_EQ(pipelines.size(), 90u);
    int cached = 0;
    for (VkPipeline p : s_pipe_cache)
        cached += p != VK_NULL_HANDLE;
    EXPECT_EQ(cached, 90);
}

TEST_F(VkPipelines, FirstRequestBuildsLaterOnesReuse)
{
    ASSERT_EQ(start(1), 1);
    const int key = vk_pipe_key(VK_KIND_GEO, VK_BLEND_QUARTER, VK_STENCIL_TEST_INVERT, 1);
    EXPECT_EQ(s_pipe_cache[key], VK_NULL_HANDLE);
    const VkPipeline p = get_pipeline(VK_KIND_GEO, VK_BLEND_QUARTER, VK_STENCIL_TEST_INVERT, 1);
    ASSERT_NE(p, VK_NULL_HANDLE);
    EXPECT_EQ(s_pipe_cache[key], p);
    EXPECT_EQ(get_pipeline(VK_KIND_GEO, VK_BLEND_QUARTER, VK_STENCIL_TEST_INVERT, 1), p);
}

// Texture pages at VRAM x 640 (page 10), y 0; the CLUT at (0, 480).
const u16 k_page15 = 10 | 2 << 7, k_page4 = 10, k_page8 = 10 | 1 << 7;
const int k_clut_y = 480;

// Texels into row 0 of the page, a CLUT, and the destination row 100 filled with dst.
void set_up_texels(const std::vector<u16>& texels, const std::vector<u16>& clut, u16 dst)
{
    vk_vram_transfer_in(640, 0, int(texels.size()), 1, texels.data());
    if (!clut.empty())
        vk_vram_transfer_in(0, k_clut_y, int(clut.size()), 1, clut.data());
    vk_fill_rect(0, 100, 64, 1, dst);
}

std::vector<u16> row100(int n)
{
    std::vector<u16> out(size_t(n), 0);
    vk_vram_transfer_out(0, 100, n, 1, out.data());
    return out;
}

TEST_F(VkPipelines, TexelZeroIsTransparentAndBlackWithBit15IsSemiTransparent)
{
    for (int scale : { 1, 2 }) {
        ASSERT_EQ(start(scale), 1);
        set_up_texels({ 0x0000, 0x8000, 0x001F, 0x7FFF }, {}, 0x1234);
        tex_quad(0, 100, 4, 1, 0, 0, k_page15, 0, k_clut_y, -1);
        EXPECT_EQ(row100(4), std::vector<u16>({ 0x1234, 0x8000, 0x001F, 0x7FFF })) << "opaque, scale " << scale;
        // Additive blending: the black semi-transparent texel adds nothing but sets bit 15.
        vk_fill_rect(0, 100, 64, 1, 0x1234);
        tex_quad(0, 100, 4, 1, 0, 0, k_page15, 0, k_clut_y, 1);
        EXPECT_EQ(row100(4), std::vector<u16>({ 0x1234, 0x9234, 0x001F, 0x7FFF })) << "semi, scale " << scale;
        vk_core_shutdown();
    }
}

TEST_F(VkPipelines, TextureWindowReplacesMaskedBitsByTheOffset)
{
    ASSERT_EQ(start(1), 1);
    std::vector<u16> texels(16);
    for (int u = 0; u < 16; u++)
        texels[size_t(u)] = u16(0x0100 + u);
    set_up_texels(texels, {}, 0x1234);
    struct Case {
        int mask_x, offset_x, texel_at_13;
    };
    for (const Case& c : { Case { 1, 0, 5 }, Case { 1, 1, 13 }, Case { 0, 0, 13 }, Case { 0, 1, 13 } }) {
        s_vk_state.window[0] = c.mask_x;
        s_vk_state.window[2] = c.offset_x;
        tex_quad(0, 100, 16, 1, 0, 0, k_page15, 0, k_clut_y, -1);
        EXPECT_EQ(row100(16)[13], 0x0100 + c.texel_at_13) << "mask " << c.mask_x << ", offset " << c.offset_x;
    }
}

TEST_F(VkPipelines, PalettedTexelsIndexTheirClut)
{
    ASSERT_EQ(start(1), 1);
    std::vector<u16> clut(256);
    for (int i = 0; i < 256; i++)
        clut[size_t(i)] = u16(0x0400 + i);
    set_up_texels({ 0x4321, 0xBA98 }, clut, 0x1234);
    tex_quad(0, 100, 8, 1, 0, 0, k_page4, 0, k_clut_y, -1);
    EXPECT_EQ(row100(8), std::vector<u16>({ 0x0401, 0x0402, 0x0403, 0x0404, 0x0408, 0x0409, 0x040A, 0x040B }));
    tex_quad(0, 100, 4, 1, 0, 0, k_page8, 0, k_clut_y, -1);
    EXPECT_EQ(row100(4), std::vector<u16>({ 0x0421, 0x0443, 0x0498, 0x04BA }));
}

TEST_F(VkPipelines, SubtractiveBlendStopsAtZero)
{
    ASSERT_EQ(start(1), 1);
    // A bright semi-transparent texel over a darker destination, and a dark one over a
    // brighter: B - F clamps at 0 per channel.
    set_up_texels({ 0xFFFF, 0x8421 }, {}, 0x0C63);
    tex_quad(0, 100, 2, 1, 0, 0, k_page15, 0, k_clut_y, 2);
    EXPECT_EQ(row100(2), std::vector<u16>({ 0x8000, 0x8842 }));
}

} // namespace
