// Mod memory arenas: allocation and alignment rules, GPU packet keys, the snapshot
// section and layout cookie, the session reset, and the render-pass undo log.
#include "tests/support/machine_fixture.h"

namespace {

class ModArena : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
    }
    void TearDown() override
    {
        g_psx_render_pass_active = 0;
        render_pass_mod_arenas_rollback();
        psx_mod_memory_reset_session();
        MachineTest::TearDown();
    }
};

typedef u32 (*Alloc)(u32, u32);

TEST_F(ModArena, AllocationAlignmentAndLimits)
{
    struct Arena {
        Alloc alloc;
        u32 base, size;
    } arenas[] = {{psx_mod_memory_alloc, 0x9F000000, PSX_MOD_ARENA_SIZE},
                  {psx_mod_gpu_dma_memory_alloc, 0x80800000, PSX_GPU_DMA_ARENA_SIZE}};
    for (const Arena& a : arenas) {
        SCOPED_TRACE(testing::Message() << std::hex << a.base);
        psx_mod_memory_reset_session();
        EXPECT_EQ(a.alloc(3, 4), a.base);
        EXPECT_EQ(a.alloc(3, 4), a.base + 4);
        EXPECT_EQ(a.alloc(1, 0), a.base + 7) << "alignment 0 packs back to back";
        EXPECT_EQ(a.alloc(1, 3), 0u);
        EXPECT_EQ(a.alloc(0, 4), 0u);
        EXPECT_EQ(a.alloc(4, 8192), 0u);
        EXPECT_EQ(a.alloc(8, 4096), a.base + 4096);
        u32 rest = a.size - (4096 + 8);
        EXPECT_EQ(a.alloc(rest + 1, 0), 0u);
        EXPECT_EQ(a.alloc(rest, 0), a.base + 4096 + 8);
        EXPECT_EQ(a.alloc(1, 0), 0u);
    }
}

TEST_F(ModArena, AllocationZeroesReusedBytes)
{
    u32 a = psx_mod_memory_alloc(8, 0);
    psx_write_word(a, 0xFFFFFFFF);
    psx_mod_memory_reset_session();
    EXPECT_EQ(psx_read_word(psx_mod_memory_alloc(8, 0)), 0u);
}

TEST_F(ModArena, PacketKeysAndContainment)
{
    EXPECT_EQ(psx_gpu_packet_key(0x80800000), 0u) << "empty arena: the RAM word address";
    psx_mod_gpu_dma_memory_alloc(3, 0);
    EXPECT_EQ(psx_gpu_packet_key(0x80800000), 0u);
    psx_mod_gpu_dma_memory_alloc(1, 0);
    EXPECT_EQ(psx_gpu_packet_key(0x80800000), 0x800000u);
    EXPECT_EQ(psx_gpu_packet_key(0x80800003), 0x800000u);
    EXPECT_EQ(psx_gpu_packet_key(0x80801000), 0x1000u);
    EXPECT_EQ(psx_gpu_packet_key(0x80212346), 0x12344u);
    EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x00800000), 0x800000u) << "24-bit list address";
    EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x80800000, 4), 1);
    EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x80800001, 4), 0);
    EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x80800000, 0), 0);
    EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x00000000, 4), 0);
}

TEST_F(ModArena, SnapshotSectionRoundTripAndLayoutChecks)
{
    EXPECT_EQ(psx_mod_memory_snapshot_bytes(), 0u);
    EXPECT_EQ(psx_mod_memory_layout_cookie(), 0u);
    u32 m = psx_mod_memory_alloc(16, 0), g = psx_mod_gpu_dma_memory_alloc(8, 0);
    psx_write_word(m + 12, 0x01020304);
    psx_write_word(g + 4, 0x05060708);
    ASSERT_EQ(psx_mod_memory_snapshot_bytes(), 16u + 16 + 8);
    EXPECT_EQ(psx_mod_memory_layout_cookie(), 8u ^ (16u * 16777619u) ^ 0x4D4F4402u);
    std::vector<u8> snap(psx_mod_memory_snapshot_bytes());
    psx_mod_memory_snapshot_write(snap.data());
    EXPECT_EQ(snap[0], 1);
    EXPECT_EQ(snap[6], 0x80);
    EXPECT_EQ(snap[8], 16);
    EXPECT_EQ(snap[12], 8);

    psx_write_word(m + 12, 0);
    psx_write_word(g + 4, 0);
    ASSERT_EQ(psx_mod_memory_snapshot_read(snap.data(), (u32)snap.size()), 1);
    EXPECT_EQ(psx_read_word(m + 12), 0x01020304u);
    EXPECT_EQ(psx_read_word(g + 4), 0x05060708u);

    std::vector<u8> bad = snap;
    bad[0] = 2;
    EXPECT_EQ(psx_mod_memory_snapshot_validate(bad.data(), (u32)bad.size()), 0);
    EXPECT_EQ(psx_mod_memory_snapshot_validate(snap.data(), (u32)snap.size() - 1), 0);
    psx_mod_memory_alloc(16, 0); // the arena grew: the old section no longer fits
    EXPECT_EQ(psx_mod_memory_snapshot_read(snap.data(), (u32)snap.size()), 0);
}

TEST_F(ModArena, RenderPassStoresAreLoggedAndRolledBack)
{
    u32 m = psx_mod_memory_alloc(0x2000, 0), g = psx_mod_gpu_dma_memory_alloc(16, 0);
    psx_write_word(m + 0xFFE, 0x11111111); // straddles two pages
    psx_write_word(g, 0x22222222);
    u64 before = render_pass_mod_arenas_hash();

    g_psx_render_pass_active = 1;
    psx_write_word(m + 0xFFE, 0xAAAAAAAA);
    psx_write_word(m + 0x1000, 0xBBBBBBBB);
    psx_write_half(g, 0xCCCC);
    EXPECT_EQ(psx_read_word(m + 0xFFE), 0xBBBBAAAAu);
    EXPECT_EQ(g_render_pass_mod_pages, 3u);
    EXPECT_EQ(psx_mod_memory_reset_session(), 0) << "refused during a render pass";
    EXPECT_NE(render_pass_mod_arenas_hash(), before);

    render_pass_mod_arenas_rollback();
    g_psx_render_pass_active = 0;
    EXPECT_EQ(psx_read_word(m + 0xFFE), 0x11111111u);
    EXPECT_EQ(psx_read_word(g), 0x22222222u);
    EXPECT_EQ(render_pass_mod_arenas_hash(), before);
}

} // namespace
