// A plugin's texture-bank triangle end to end: the plugin defines a bank and builds a shaded
// textured triangle packet in packet memory it allocated, marked with the bank id; the
// packet goes through the GPU core's port into the OpenGL table, and the VRAM read back shows
// the bank's texels where a numpy model of the triangle (bank_triangle_model.py) puts them.
// The same packet outside packet memory samples VRAM instead.
#include <cstdio>
#include <string>
#include <vector>

#include "mods/runtime/mod_memory.h"
#include "mods/runtime/mod_runtime.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/psx_machine.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/render/gl/gl_fixture.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/process_run.h"

namespace {

constexpr int k_bank_w = 32, k_bank_h = 32, k_region = 128;
constexpr u16 k_background = 0x0842;
constexpr u32 k_bank = 0x0305; // both id bytes in use, neither equal to a byte the GPU reads

// The model's texel formula (bank_triangle_model.py).
u16 bank_texel(u32 u, u32 v)
{
    return u16(((u * 3 + 1) & 31) | ((v * 5 + 2) & 31) << 5 | (((u + v) & 31) | 1) << 10);
}

struct Vertex {
    int x, y, u, v;
};
constexpr Vertex k_tri[3] = {{20, 30, 0, 0}, {90, 44, 31, 4}, {34, 110, 6, 30}};

class GlTextureBankTest : public GlTest {
protected:
    CPUState cpu{};

    void SetUp() override
    {
        GlTest::SetUp();
        machine_default_settings();
        psx_machine_reset(&cpu, test_bios_path().c_str());
        ASSERT_EQ(mod_texture_banks_reset_session(), 1);
        gr_set_backend(1);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        ASSERT_TRUE(start(1));
    }
    void TearDown() override
    {
        mod_texture_banks_reset_session();
        memory_set_sr_ptr(nullptr); // the machine held this test's CPU
        psx_irq_set_cause_ptr(nullptr);
        gr_set_backend(0);
        GlTest::TearDown();
    }

    // The plugin's side: the bank, and the packet at address with the bank id in bytes 15, 27.
    static void build(u32 address)
    {
        std::vector<u16> texels(k_bank_w * k_bank_h);
        for (int v = 0; v < k_bank_h; v++)
            for (int u = 0; u < k_bank_w; u++)
                texels[v * k_bank_w + u] = bank_texel(u32(u), u32(v));
        ASSERT_EQ(psx_mod_define_texture_bank(k_bank, k_bank_w, k_bank_h, texels.data()), 1);
        const auto xy = [](const Vertex& p) { return u32(p.y) << 16 | u32(p.x); };
        const auto uv = [](const Vertex& p) { return u32(p.v) << 8 | u32(p.u); };
        const u32 words[9] = {0x34808080u,
                              xy(k_tri[0]),
                              uv(k_tri[0]),
                              (k_bank & 0xFF) << 24 | 0x808080u,
                              xy(k_tri[1]),
                              (2u << 7) << 16 | uv(k_tri[1]), // 15-bit texture page 0
                              (k_bank >> 8 & 0xFF) << 24 | 0x808080u,
                              xy(k_tri[2]),
                              uv(k_tri[2])};
        for (u32 i = 0; i < 9; i++)
            psx_mod_write_word(address + 4 * i, words[i]);
    }
    // The packet as DMA hands it over: each word named by its guest address.
    static void send(u32 address)
    {
        for (u32 w : {0xE1000000u | 2u << 7, 0xE3000000u, 0xE4000000u | 511u << 10 | 1023u, 0xE5000000u, 0xE6000000u,
                      0x02101010u, 0u, u32(k_region) << 16 | u32(k_region)})
            gpu_write_gp0(w);
        for (u32 i = 0; i < 9; i++) {
            gpu_set_gp0_source(address + 4 * i);
            gpu_write_gp0(psx_mod_read_word(address + 4 * i));
        }
        gl_renderer_sync_cpu();
    }
    // The model's verdict on the region read back.
    ProcessRun check() const
    {
        ScratchDir dir;
        std::vector<u16> region(k_region * k_region);
        for (int y = 0; y < k_region; y++)
            for (int x = 0; x < k_region; x++)
                region[y * k_region + x] = vram_[y * 1024 + x] & 0x7FFF;
        const std::string got = (dir / "got.bin").string();
        write_file(got, region.data(), region.size() * 2);
        std::vector<std::string> args = {CORVANE_NUMPY_PYTHON, CORVANE_SOURCE_DIR "/tests/render/gl/bank_triangle_model.py",
                                         got, std::to_string(k_region), std::to_string(k_bank_w),
                                         std::to_string(k_bank_h), std::to_string(k_background)};
        for (const Vertex& p : k_tri)
            for (int c : {p.x, p.y, p.u, p.v})
                args.push_back(std::to_string(c));
        return run_process(args);
    }
};

TEST_F(GlTextureBankTest, ABankTriangleShowsTheBanksTexelsWhereTheModelPutsThem)
{
    const u32 packet = psx_mod_alloc_texture_packet_memory(40, 4);
    ASSERT_NE(packet, 0u);
    build(packet);
    send(packet);
    const ProcessRun r = check();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::printf("%s", r.out.c_str());
    EXPECT_EQ(gl_test_debug_errors(), 0);
}

TEST_F(GlTextureBankTest, ThePacketOutsidePacketMemoryDrawsFromVram)
{
    ASSERT_NE(psx_mod_alloc_texture_packet_memory(40, 4), 0u);
    build(0x80100000u); // ordinary RAM: no bank id is read there
    send(0x80100000u);
    // VRAM's page 0 holds zeros, transparent texels: the fill shows through the triangle.
    EXPECT_EQ(vram_[61 * 1024 + 48] & 0x7FFF, k_background);
    EXPECT_NE(vram_[61 * 1024 + 48] & 0x7FFF, bank_texel(9, 11));
    EXPECT_EQ(gl_test_debug_errors(), 0);
}

} // namespace
