// A translated guest program drives the channels through the dispatcher: its own checks of
// the ordering table and of what came back, what the device stand-ins received, and the
// guest-clock cost of the linked list seen at each GP0 word; and a program checks the
// registers' own rules, translated and interpreted.
#include "tests/core/dma/dma_fixture.h"
#include "tests/support/guest_runner.h"

namespace {

std::vector<u64> s_gp0_cycles;
void stamped_gp0(u32 w)
{
    g_fake.gp0.push_back(w);
    s_gp0_cycles.push_back(psx_get_cycle_count());
}

class DmaGuest : public DispatchTest {
protected:
    const DmaDevices* saved = nullptr;
    DmaDevices devices = k_fake_dma_devices;
    void SetUp() override
    {
        DispatchTest::SetUp();
        g_fake = FakeDmaDevices {};
        s_gp0_cycles.clear();
        devices.gpu_write_gp0 = stamped_gp0;
        saved = dma_set_devices(&devices);
    }
    void TearDown() override
    {
        dma_set_devices(saved);
        DispatchTest::TearDown();
    }
};

TEST_F(DmaGuest, ProgramDrivesEveryChannelKind)
{
    for (u32 i = 0; i < 6; i++)
        g_fake.mdec_out.push_back(0x100u << i);
    g_fake.cd_sector_words = 8;
    for (u32 i = 0; i < 8; i++)
        g_fake.cd_words.push_back(i + 1);
    const GuestRun& r = run_guest("dma_channels", &guest_dma_channels::k_psx_game_tables);
    ASSERT_TRUE(r.exited) << r.out;
    EXPECT_EQ(r.out,
        "otc 00000000\n"
        "list madr 00ffffff\n"
        "block madr 00000020\n"
        "gpuread 00001003\n" // 0x1000 ^ 0x1001 ^ 0x1002
        "spu 00014006\n" // 0x5000 + 0x5001 + 0x5002 + 0x5003
        "mdec 00003f00\n" // 0x100 + 0x200 + ... + 0x2000
        "cdrom 00001334\n" // the eight sector words 1..8, folded
        "irq3 00000013\n" // edges 1, 0, 0, 1, 1
        "dicr 80008000\n");
    const std::vector<u32> want = { 0xA1, 0xA2, 0xB1, 0xB2, 0xB3, // list
        0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, // block
        0xC2, 0xC1, 0xC0 }; // burst
    EXPECT_EQ(g_fake.gp0, want);
    ASSERT_GE(s_gp0_cycles.size(), 5u);
    // One cycle per packet word, one per header: the empty node between costs one more.
    const std::vector<u64> gaps = { s_gp0_cycles[1] - s_gp0_cycles[0], s_gp0_cycles[2] - s_gp0_cycles[1],
        s_gp0_cycles[3] - s_gp0_cycles[2], s_gp0_cycles[4] - s_gp0_cycles[3] };
    EXPECT_EQ(gaps, (std::vector<u64> { 1, 3, 1, 1 }));
    EXPECT_EQ(g_fake.mdec_in, (std::vector<u32> { 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7 }));
    EXPECT_TRUE(g_fake.mdec_out.empty() && g_fake.cd_words.empty());
    EXPECT_EQ(g_fake.spu_written, (std::vector<u32> { 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7 }));
}

// The registers' own rules seen by a guest program, translated and interpreted: mode 0
// waits for bit 28, bit 28 clears at the start, channel 6's CHCR bits, MADR's 24 bits and
// DICR's unused bits.
using DmaRegsGuest = GuestBothWays<DmaGuest>;

TEST_P(DmaRegsGuest, RegisterRulesOnTheRunningMachine)
{
    const GuestRun& r = run_both_ways("dma_regs", &guest_dma_regs::k_psx_game_tables);
    EXPECT_EQ(r.out,
        "burst untriggered 01000001\n" // busy, waiting
        "burst madr moved 00000000\n"
        "burst triggered 00000001\n"
        "burst madr moved 00000004\n"
        "block started 01000201\n" // bit 28 cleared at the start, completion still ahead
        "block done 00000201\n"
        "otc all ones 51000002\n"
        "otc zero 00000002\n"
        "otc untriggered 01000002\n"
        "ot untouched deadbeef\n"
        "otc done 00000002\n"
        "ot links 00000000\n"
        "ot end 00ffffff\n"
        "madr 00ffffff\n"
        "madr kseg0 00123454\n"
        "bcr ffffffff\n"
        "dicr 00ff003f\n"
        "dicr cleared 00000000\n");
    EXPECT_EQ(g_fake.gp0, std::vector<u32> { 0xE1000005u }) << "one word, moved once";
    EXPECT_EQ(g_fake.spu_written.size(), 16u);
}

INSTANTIATE_TEST_SUITE_P(BothWays, DmaRegsGuest, ::testing::Bool(), guest_way_name);

} // namespace
