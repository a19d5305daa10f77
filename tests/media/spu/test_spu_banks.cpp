// Sample banks and private voices: the refusal table, re-registering the same bytes, a bank
// bound to a guest voice serving exactly one key-on, private voices mixed and released,
// and bank reads never firing the SPU interrupt.
#include <vector>

#include "runtime/core/irq/psx_irq.h"
#include "runtime/media/spu/spu_banks.h"
#include "runtime/media/spu/spu_internal.h"
#include "tests/media/spu/spu_fixture.h"

namespace {

// A bank of n loud blocks, the last one ending with a repeat of the first.
std::vector<u8> loud_bank(u32 blocks)
{
    std::vector<u8> b(16 * blocks, 0x77);
    for (u32 k = 0; k < blocks; k++) {
        b[16 * k] = 0x00;
        b[16 * k + 1] = k == 0 ? 4 : (k == blocks - 1 ? 3 : 0);
    }
    return b;
}

const u16 k_regs[8] = {0x3FFF, 0x3FFF, 0x1000, 0, 0x000F, 0, 0, 0};

using SpuBanks = SpuTest;

TEST_F(SpuBanks, RefusalsChangeNothing)
{
    const std::vector<u8> big(0x80010, 0), ok(0x80000, 1), odd(0x7FFF8, 0), small = loud_bank(2);
    const struct {
        const char* what;
        u32 index;
        const void* bytes;
        u32 length;
        int want;
    } regs[] = {
        {"index 0", 0, small.data(), 32, 0},          {"index 32", 32, small.data(), 32, 0},
        {"null bytes", 4, nullptr, 32, 0},            {"length 0", 4, small.data(), 0, 0},
        {"not a multiple of 16", 4, odd.data(), 0x7FFF8, 0}, {"above 512 KiB", 4, big.data(), 0x80010, 0},
        {"512 KiB", 4, ok.data(), 0x80000, 1},        {"the same bytes again", 4, ok.data(), 0x80000, 1},
        {"other bytes", 4, small.data(), 32, 0},      {"slot 31", 31, small.data(), 32, 1},
    };
    for (const auto& r : regs)
        EXPECT_EQ(spu_register_sample_bank(r.index, r.bytes, r.length), r.want) << r.what;
    EXPECT_EQ(g_spu.sample_banks[4].length, 0x80000u); // the first data stays

    EXPECT_EQ(spu_bind_next_voice_bank(24, 4), 0);
    EXPECT_EQ(spu_bind_next_voice_bank(0, 32), 0);
    EXPECT_EQ(spu_bind_next_voice_bank(0, 5), 0); // empty slot
    EXPECT_EQ(spu_bind_next_voice_bank(0, 0), 1);
    EXPECT_EQ(spu_private_voice_play(0, 0, k_regs, 0), 0);
    EXPECT_EQ(spu_private_voice_play(0, 32, k_regs, 0), 0);
    EXPECT_EQ(spu_private_voice_play(24, 4, k_regs, 0), 0);
    EXPECT_EQ(spu_private_voice_play(0, 4, k_regs, 4), 0);
    EXPECT_EQ(spu_private_voice_play(0, 4, nullptr, 0), 0);
    EXPECT_EQ(spu_private_voice_play(0, 5, k_regs, 0), 0);
    EXPECT_EQ(spu_private_voice_volume(24, 0, 0), 0);
    EXPECT_EQ(g_spu.private_enabled, 0);
    EXPECT_EQ(g_spu.key_on_count, 0u);

    const u32 epoch = spu_sample_bank_epoch();
    spu_init();
    EXPECT_NE(spu_sample_bank_epoch(), epoch);
    EXPECT_EQ(g_spu.sample_banks[4].bytes, nullptr);
    g_spu.sample_bank_epoch = 0xFFFFFFFFu;
    spu_init();
    EXPECT_EQ(spu_sample_bank_epoch(), 1u);
}

TEST_F(SpuBanks, ABoundBankServesOneKeyOnAndNeverFiresTheInterrupt)
{
    // The voice starts at 0x1000 inside the bank, the IRQ address: bank reads never fire,
    // the same address in SPU RAM does.
    const std::vector<u8> bank = loud_bank(272);
    ASSERT_EQ(spu_register_sample_bank(7, bank.data(), (u32)bank.size()), 1);
    reg(0x1F801D80, 0x3FFF);
    reg(0x1F801D82, 0x3FFF);
    reg(0x1F801DA4, 0x200);
    reg(0x1F801DAA, 0x8040);
    for (int k = 0; k < 8; k++)
        reg(0x1F801C00 + 2 * k, k == 3 ? 0x200 : k_regs[k]);
    ASSERT_EQ(spu_bind_next_voice_bank(0, 7), 1);
    i_stat = 0;
    reg(0x1F801D88, 1);
    EXPECT_EQ(g_spu.voices[0].bank, 7u);
    EXPECT_EQ(g_spu.voices[0].next_bank, 0u);
    to_frame(600); // past the loop back to the bank's start, through 0x1000 again
    drain();
    EXPECT_EQ(i_stat & 0x200, 0u);
    EXPECT_EQ(g_spu.irq_flag, 0);
    bool loud = false;
    for (s16 s : out)
        loud |= s > 1000 || s < -1000;
    EXPECT_TRUE(loud);
    reg(0x1F801D88, 1); // the next key-on reads SPU RAM again
    EXPECT_EQ(g_spu.voices[0].bank, 0u);
    to_frame(601);
    spu_catch_up();
    EXPECT_EQ(i_stat & 0x200, 0x200u); // SPU RAM block 0 is the IRQ address
}

TEST_F(SpuBanks, PrivateVoicesPlayAndStop)
{
    const std::vector<u8> bank = loud_bank(3);
    ASSERT_EQ(spu_register_sample_bank(1, bank.data(), (u32)bank.size()), 1);
    reg(0x1F801D80, 0x3FFF);
    reg(0x1F801D82, 0x3FFF);
    reg(0x1F801DAA, 0x8000);
    ASSERT_EQ(spu_private_voice_play(2, 1, k_regs, 0), 1);
    ASSERT_EQ(spu_private_voice_play(23, 1, k_regs, 3), 1);
    EXPECT_EQ(spu_private_voice_active(), (1u << 2) | (1u << 23));
    EXPECT_EQ(g_spu.key_on_count, 2u);
    to_frame(100);
    drain();
    EXPECT_NE(out[2 * 99], 0);
    EXPECT_EQ(spu_private_voice_volume(2, 0, 0), 1);
    spu_private_voice_stop(0xFF000000u | (1u << 23)); // bits above 23 are ignored
    g_spu.private_regs[23].w[5] = 0; // fast release
    to_frame(200);
    drain();
    EXPECT_EQ(spu_private_voice_active(), 1u << 2);
    spu_private_voice_stop(0xFFFFFF);
    to_frame(60000);
    spu_catch_up();
    EXPECT_EQ(spu_private_voice_active(), 0u);
}

} // namespace
