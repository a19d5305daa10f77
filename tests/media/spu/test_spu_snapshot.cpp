// The SPU's snapshot sections: write, read, write gives the same bytes for each size; the
// older sizes load with clock phase 0; other sizes and out-of-range fields are refused with
// the SPU exactly as it was; the CD section's count and size rules; the private part comes
// and goes with the private voices; the part digests follow the parts.
#include <cstring>

#include "runtime/media/spu/spu_banks.h"
#include "runtime/media/spu/spu_cd_input.h"
#include "runtime/media/spu/spu_internal.h"
#include "runtime/media/spu/spu_snapshot.h"
#include "tests/media/spu/spu_fixture.h"

namespace {

class SpuSnapshot : public SpuTest {
protected:
    // A machine with voices sounding, sweeps, reverb and a clock phase of 300 cycles.
    void busy(bool with_private)
    {
        reg(0x1F801D80, 0x3FFF);
        reg(0x1F801D82, 0xC010);
        reg(0x1F801DA6, 0x200);
        for (int k = 0; k < 64; k++)
            reg(0x1F801DA8, (u32)(k * 0x1357) | (k % 16 == 1 ? 0x0300 : 0));
        for (u32 v = 0; v < 3; v++) {
            reg(0x1F801C00 + 16 * v, 0x3000);
            reg(0x1F801C02 + 16 * v, 0x8015);
            reg(0x1F801C04 + 16 * v, 0x0800 + 0x300 * v);
            reg(0x1F801C06 + 16 * v, 0x200);
            reg(0x1F801C08 + 16 * v, 0x004F);
        }
        reg(0x1F801D88, 7);
        reg(0x1F801DAA, 0xC0C0);
        if (with_private) {
            static const u8 bank[64] = {0x12, 0x04, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x20, 0x03};
            ASSERT_EQ(spu_register_sample_bank(3, bank, sizeof bank), 1);
            const u16 regs[8] = {0x3000, 0x3000, 0x1000, 0, 0x000F, 0, 0, 0};
            ASSERT_EQ(spu_private_voice_play(5, 3, regs, 2), 1);
        }
        set_cycle(768 * 700 + 300);
        spu_catch_up();
    }

    std::vector<u8> write()
    {
        std::vector<u8> b(spu_snapshot_bytes());
        spu_snapshot_write(b.data());
        return b;
    }
};

TEST_F(SpuSnapshot, WriteReadWriteIsByteIdentical)
{
    for (bool priv : {false, true}) {
        TearDown();
        SetUp();
        busy(priv);
        const std::vector<u8> a = write();
        ASSERT_EQ(a.size(), priv ? 6460u : 3316u);
        EXPECT_EQ(a[a.size() - 4] | a[a.size() - 3] << 8, 300);
        spu_init();
        ASSERT_EQ(spu_snapshot_read(a.data(), (u32)a.size()), 1);
        EXPECT_EQ(write(), a);
    }
}

TEST_F(SpuSnapshot, OlderSizesLoadWithPhaseZero)
{
    for (bool priv : {false, true}) {
        TearDown();
        SetUp();
        busy(priv);
        std::vector<u8> a = write();
        a.resize(a.size() - 4);
        spu_init();
        ASSERT_EQ(spu_snapshot_read(a.data(), (u32)a.size()), 1);
        const std::vector<u8> b = write();
        ASSERT_EQ(b.size(), a.size() + 4);
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));
        EXPECT_EQ(b[b.size() - 4], 0);
    }
}

TEST_F(SpuSnapshot, RefusedSectionsLeaveTheSpuAsItWas)
{
    busy(true);
    const std::vector<u8> good = write();
    const std::vector<u8> ram(g_spu.spu_ram, g_spu.spu_ram + 0x80000);
    const u32 held = spu_output_available();
    std::vector<u8> other = good;
    std::memset(other.data(), 0x55, 512); // different registers, else valid
    const u32 voice0 = 512, globals = 3248, private0 = 3312 + 17;
    const struct {
        const char* what;
        u32 offset;
        u8 value;
    } bad[] = {
        {"bank 32", voice0 + 12, 32},           {"next bank 40", voice0 + 16, 40},
        {"sample index 29", voice0 + 82, 29},   {"sample index -1", voice0 + 85, 0xFF},
        {"envelope phase 4", voice0 + 101, 4},  {"capture position 0x400", globals + 49, 4},
        {"private mode 4", 3312 + 16, 4},       {"private envelope phase 9", private0 + 101, 9},
        {"last private voice's bank", 3312 + 23 * 131 + 17 + 12, 99},
    };
    for (const auto& c : bad) {
        std::vector<u8> b = other;
        b[c.offset] = c.value;
        EXPECT_EQ(spu_snapshot_read(b.data(), (u32)b.size()), 0) << c.what;
        EXPECT_EQ(write(), good) << c.what;
    }
    for (u32 size : {0u, 3311u, 3313u, 3315u, 3317u, 6455u, 6457u, 6461u, 8000u}) {
        std::vector<u8> b(size + 1, 0);
        EXPECT_EQ(spu_snapshot_read(b.data(), size), 0) << size;
    }
    EXPECT_EQ(spu_snapshot_read(nullptr, 3316), 0);
    EXPECT_EQ(write(), good);
    EXPECT_EQ(spu_output_available(), held);
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), g_spu.spu_ram));
    EXPECT_EQ(spu_snapshot_len_ok(3312) + spu_snapshot_len_ok(3316) + spu_snapshot_len_ok(6456) +
                  spu_snapshot_len_ok(6460),
              4);
}

TEST_F(SpuSnapshot, PrivatePartGrowsAndShrinks)
{
    EXPECT_EQ(spu_snapshot_bytes(), 3316u);
    const std::vector<u8> plain = write();
    busy(true);
    EXPECT_EQ(spu_snapshot_bytes(), 6460u);
    EXPECT_NE(spu_private_voice_active(), 0u);
    ASSERT_EQ(spu_snapshot_read(plain.data(), (u32)plain.size()), 1);
    EXPECT_EQ(spu_snapshot_bytes(), 3316u);
    EXPECT_EQ(spu_private_voice_active(), 0u);
    EXPECT_EQ(spu_output_available(), 0u);
}

TEST_F(SpuSnapshot, CdSectionCountAndSizeRules)
{
    std::vector<s16> frames(2 * 1000);
    for (size_t k = 0; k < frames.size(); k++)
        frames[k] = (s16)(k * 7);
    spu_cd_audio_push(frames.data(), 1000);
    std::vector<u8> a(spu_cd_snapshot_bytes());
    ASSERT_EQ(a.size(), 4u + 4000);
    spu_cd_snapshot_write(a.data());
    g_spu_cd_restored = 0;
    for (u32 size : {0u, 3u, (u32)a.size() - 4, (u32)a.size() + 4}) {
        std::vector<u8> b = a;
        b.resize(size + 4);
        EXPECT_EQ(spu_cd_snapshot_read(b.data(), size), 0) << size;
    }
    std::vector<u8> too_many(8, 0);
    too_many[0] = 0x21, too_many[1] = 0x62, too_many[2] = 0x05; // 352,801
    EXPECT_EQ(spu_cd_snapshot_read(too_many.data(), 8), 0);
    EXPECT_EQ(g_spu_cd_restored, 0);
    spu_cd_audio_reset();
    ASSERT_EQ(spu_cd_snapshot_read(a.data(), (u32)a.size()), 1);
    EXPECT_EQ(g_spu_cd_restored, 1);
    std::vector<u8> b(spu_cd_snapshot_bytes());
    spu_cd_snapshot_write(b.data());
    EXPECT_EQ(a, b);
    const u8 empty[4] = {0, 0, 0, 0};
    ASSERT_EQ(spu_cd_snapshot_read(empty, 4), 1);
    EXPECT_EQ(spu_cd_snapshot_bytes(), 4u);
}

TEST_F(SpuSnapshot, PartDigestsNameThePartThatChanged)
{
    busy(false);
    u32 a[3], b[3];
    spu_snapshot_part_digests(a);
    spu_snapshot_part_digests(b);
    EXPECT_EQ(std::vector<u32>(a, a + 3), std::vector<u32>(b, b + 3));
    reg(0x1F801D84, 0x1111); // a register
    spu_snapshot_part_digests(b);
    EXPECT_NE(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_EQ(a[2], b[2]);
}

} // namespace
