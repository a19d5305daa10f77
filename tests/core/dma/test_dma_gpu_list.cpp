// GPU linked-list DMA: the walk's cost and words for a list of 2, 0 and 3 packet words, an
// empty list, a looped list cut at the header limit, a repeated start during a walk, a
// render pass, a start inside device service left to the guest clock, cancellation, and
// the walker alone with a partial operation table.
#include "tests/core/dma/dma_fixture.h"

#include "runtime/core/dma/psx_dma_diag.h"
#include "runtime/core/dma/psx_dma_gpu_list.h"

namespace {

class DmaGpuList : public DmaTest {
protected:
    // Three nodes at 0x100, 0x200, 0x300 with 2, 0 and 3 packet words.
    void build_list(void)
    {
        ram_write(0x100, 0x02000200u);
        ram_write(0x104, 0xA1);
        ram_write(0x108, 0xA2);
        ram_write(0x200, 0x00000300u);
        ram_write(0x300, 0x03FFFFFFu);
        ram_write(0x304, 0xB1);
        ram_write(0x308, 0xB2);
        ram_write(0x30C, 0xB3);
    }
    static void start_list(u32 head) { start(2, head, 0, 0x01000401); }
};

TEST_F(DmaGpuList, WalkSendsEveryPacketWordAtOneCyclePerWordAndNode)
{
    build_list();
    reg_write(DMA_DICR, 0x00800000u | (1u << 18));
    const u64 before = now();
    start_list(0x80000100u);
    EXPECT_EQ(now() - before, 8u) << "the guest is held at the CHCR write until the list drains";
    EXPECT_EQ(g_fake.gp0, (std::vector<u32> { 0xA1, 0xA2, 0xB1, 0xB2, 0xB3 }));
    EXPECT_EQ(g_fake.gp0_source, (std::vector<u32> { 0x104, 0x108, 0x304, 0x308, 0x30C }));
    EXPECT_FALSE(busy(2));
    EXPECT_TRUE(irq3());
    EXPECT_EQ(dma_read(madr(2)), 0x00FFFFFFu);
    DmaGpuOtStats st;
    dma_debug_get_gpu_ot_stats(&st);
    EXPECT_EQ(st.last_nodes, 3u);
    EXPECT_EQ(st.last_steps, 8u);
    EXPECT_EQ(st.last_cycles, 8u);

    // A first header of 0x00FFFFFF: one cycle, no word.
    g_fake.gp0.clear();
    ram_write(0x400, 0x00FFFFFFu);
    const u64 t = now();
    start_list(0x400);
    EXPECT_EQ(now() - t, 1u);
    EXPECT_TRUE(g_fake.gp0.empty());
}

TEST_F(DmaGpuList, LoopedListIsCutAtTheHeaderLimit)
{
    ram_write(0x500, 0x00000600u);
    ram_write(0x600, 0x00000500u);
    start_list(0x500);
    EXPECT_FALSE(busy(2)) << "the aborted walk still completes the channel";
    EXPECT_EQ(dma_read(madr(2)), 0x500u) << "the node the walk stopped at";
    DmaGpuOtStats st;
    dma_debug_get_gpu_ot_stats(&st);
    EXPECT_EQ(st.last_nodes, 0x40000u);
}

TEST_F(DmaGpuList, WalkOnTheGuestClockFromDeviceService)
{
    build_list();
    psx_in_device_service = 1; // the start happens inside a device service: no hold
    start_list(0x100);
    EXPECT_TRUE(dma_gpu_linked_list_active());
    EXPECT_TRUE(g_fake.gp0.empty());
    dma_write(chcr(2), 0x01000401); // a second start neither restarts nor duplicates
    psx_in_device_service = 0;
    pass(4);
    EXPECT_EQ(g_fake.gp0, (std::vector<u32> { 0xA1, 0xA2 }));
    EXPECT_TRUE(busy(2));
    pass(3);
    EXPECT_TRUE(busy(2));
    pass(1);
    EXPECT_FALSE(busy(2));
    EXPECT_EQ(g_fake.gp0.size(), 5u);
    DmaGpuOtStats st;
    dma_debug_get_gpu_ot_stats(&st);
    EXPECT_EQ(st.restarts_while_active, 1u);

    // Cancel mid-walk: nothing more is sent, no flag.
    g_fake.gp0.clear();
    reg_write(DMA_DICR, 0x00FF0000u);
    psx_in_device_service = 1;
    start_list(0x100);
    psx_in_device_service = 0;
    pass(2);
    reg_write(chcr(2), 0x00000401);
    pass(10);
    EXPECT_EQ(g_fake.gp0, std::vector<u32> { 0xA1 });
    EXPECT_FALSE(dma_gpu_linked_list_active());
    EXPECT_EQ(reg_read(DMA_DICR) & 0x7F000000u, 0u);
}

TEST_F(DmaGpuList, RenderPassSendsTheWholeListWithoutGuestTime)
{
    build_list();
    g_psx_render_pass_active = 1;
    const u64 before = now();
    dma_write(madr(2), 0x100);
    dma_write(chcr(2), 0x01000401);
    g_psx_render_pass_active = 0;
    EXPECT_EQ(now(), before);
    EXPECT_EQ(g_fake.gp0.size(), 5u);
    EXPECT_FALSE(busy(2));
}

// The walker alone: ot_rank counts empty nodes; a missing begin_node accepts every node.
TEST(DmaListWalker, CostAndRankWithAMinimalTable)
{
    static std::vector<u32> mem(0x400, 0);
    static std::vector<u32> sent;
    mem[0x100 / 4] = 0x02000200u;
    mem[0x104 / 4] = 7;
    mem[0x108 / 4] = 8;
    mem[0x200 / 4] = 0x00000300u;
    mem[0x300 / 4] = 0x03FFFFFFu;
    mem[0x304 / 4] = 9;
    sent.clear();
    DmaListOps ops {};
    ops.read_word = [](void*, u32 a) { return mem[a / 4]; };
    ops.emit_word = [](void*, u32, u32 w) { sent.push_back(w); };
    DmaListWalk w;
    dma_gpu_ll_start(&w, 0x100, 0x40000);
    u32 cycles = 0;
    while (w.active) {
        EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 1u);
        dma_gpu_ll_advance(&w, 1, &ops, nullptr);
        cycles++;
    }
    EXPECT_EQ(cycles, 8u);
    EXPECT_EQ(w.ot_rank, 0);
    EXPECT_EQ(sent, (std::vector<u32> { 7, 8, 9, 0, 0 }));
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 0xFFFFFFFFu);

    // One big budget does the same; no read_word: nothing runs.
    sent.clear();
    dma_gpu_ll_start(&w, 0x100, 0x40000);
    dma_gpu_ll_advance(&w, 100, &ops, nullptr);
    EXPECT_FALSE(w.active);
    EXPECT_EQ(sent.size(), 5u);
    dma_gpu_ll_start(&w, 0x100, 0x40000);
    ops.read_word = nullptr;
    dma_gpu_ll_advance(&w, 100, &ops, nullptr);
    EXPECT_TRUE(w.active);
}

} // namespace
