// Instruction cache model: miss costs by word within the line, uncached fetches, the
// tag stores made with the cache isolated (through the bus), and the switch.
#include "tests/support/machine_fixture.h"

#include <cstdlib>

namespace {

// Measures each fetch as the guest cycles the clock moves across it, so a hit reads as 0; the
// tests then compare costs and entries of the shared tag table.
class ICache : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
    }
    void TearDown() override
    {
        // The variable is removed before the two resets, so a test that turned the cache off does
        // not affect the next one.
        unsetenv("PSX_ICACHE");
        psx_switches_reset_for_tests();
        psx_icache_reset();
        MachineTest::TearDown();
    }
    u64 fetch(u32 pc)
    {
        u64 t = now();
        psx_icache_fetch(&cpu, pc);
        return now() - t;
    }
};

TEST_F(ICache, MissFillsFromTheFetchedWordToTheEndOfTheLine)
{
    // Costs fit 3 cycles plus one per word filled: starting at word 2 fills two words for 5,
    // starting at word 0 fills four for 7.
    EXPECT_EQ(fetch(0x80010008), 5u);
    EXPECT_EQ(fetch(0x8001000C), 0u);
    EXPECT_EQ(fetch(0x80010008), 0u);
    EXPECT_EQ(fetch(0x80010000), 7u); // words 0 and 1 were never filled
    EXPECT_EQ(fetch(0x80010004), 0u);
    EXPECT_EQ(fetch(0x80011000), 7u); // same index, other tag
    EXPECT_EQ(fetch(0x80010000), 7u);
}

TEST_F(ICache, UncachedFetchesAlwaysCostFourAndLeaveTheTags)
{
    // 0xBFC00000 & 0xFFC is 0, so entry 0 is the one a cached fetch would have replaced.
    u32 before = g_psx_icache_tv[0];
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(fetch(0xBFC00000), 4u);
    EXPECT_EQ(g_psx_icache_tv[0], before);
}

TEST_F(ICache, MissEndsTheActiveLoadOverlap)
{
    psx_cyc_step(&cpu, 0);
    psx_cyc_load_word(&cpu, 0x80001000, 8, 0);
    psx_cyc_step(&cpu, 0);
    ASSERT_EQ(cpu.load_credits[8], 5);
    fetch(0x80020000);
    EXPECT_EQ(cpu.load_credits[8], 0);
    EXPECT_EQ(cpu.load_active, 0);
}

TEST_F(ICache, IsolatedTagTestStoresThroughTheBus)
{
    psx_write_word(0xFFFE0130, 0x804);
    EXPECT_EQ(psx_read_word(0xFFFE0130), 0x804u);
    fetch(0x80010000);
    // Read before SR bit 16 isolates the cache, so the later comparison has the real RAM value.
    u32 ram_before = psx_read_word(0x80010000);
    cpu.cop0[PSX_COP0_SR] |= 0x10000;
    const u32 line = (0x80010000u & 0xFFC) / 4;

    // An entry holds its word's address, with bit 1 set while invalid. The earlier fetch made all
    // four valid, so this store visibly changes them.
    psx_write_word(0x80010000, 0);
    for (u32 k = 0; k < 4; k++)
        EXPECT_EQ(g_psx_icache_tv[line + k], (0x80010000u + 4 * k) | 2) << "storing 0 invalidates the line";
    psx_write_word(0x80010000, 0x0F);
    for (u32 k = 0; k < 4; k++)
        EXPECT_EQ(g_psx_icache_tv[line + k], 0x80010000u + 4 * k);
    psx_write_word(0x8001000C, 0x2); // bit k of the value validates word k of the line
    for (u32 k = 0; k < 4; k++)
        EXPECT_EQ(g_psx_icache_tv[line + k], (0x80010000u + 4 * k) | (k == 1 ? 0 : 2));

    cpu.cop0[PSX_COP0_SR] &= ~0x10000u;
    EXPECT_EQ(psx_read_word(0x80010000), ram_before) << "isolated stores never reach RAM";
    // Word 1 is the one the value 0x2 left valid, so it hits.
    EXPECT_EQ(fetch(0x80010004), 0u);
}

TEST_F(ICache, SwitchOffMakesFetchesFreeAndIsolatedStoresInert)
{
    setenv("PSX_ICACHE", "0", 1);
    psx_switches_reset_for_tests();
    psx_icache_reset();
    EXPECT_EQ(psx_icache_enabled(), 0);
    EXPECT_EQ(fetch(0x80010000), 0u);
    EXPECT_EQ(fetch(0xBFC00000), 0u);
    psx_icache_isc_store(0x804, 0x80010000, 0xF);
    EXPECT_EQ(g_psx_icache_tv[0x10000 & 0xFFC], 1u);
}

TEST_F(ICache, ShadowReplayRunsOnTheRecordedTagsAndRestoresTheLiveOnes)
{
    fetch(0x80010000);
    ASSERT_EQ(psx_icache_shadow_record_begin(), 1);
    EXPECT_EQ(psx_icache_shadow_record_begin(), 0);
    // Shares index 0 with 0x80010000 and evicts it from the live table only; the recorded tags
    // still hit there.
    fetch(0x80020000); // the native run changes the live table
    ASSERT_EQ(psx_icache_shadow_replay_begin(), 1);
    EXPECT_EQ(fetch(0x80010000), 0u);
    EXPECT_EQ(fetch(0x80020000), 7u);
    psx_icache_shadow_replay_end();
    EXPECT_EQ(fetch(0x80020000), 0u);
}

} // namespace
