// Voice engine and reverb rules that only show past the model's short cases: the slowest
// envelope rates held for longer than the next rate takes to move, the loop-start block
// writing the repeat register, the end flag set when the end block is decoded (before the
// voice reaches its end), the noise period with SPUCNT's noise bits all 0, the reverb's
// cross-side sources, and the work area's moving address after it wraps with a base that is
// no multiple of the area's size.
#include <cstring>

#include "runtime/media/spu/spu_diag.h"
#include "runtime/media/spu/spu_internal.h"
#include "tests/media/spu/spu_fixture.h"

namespace {

constexpr u32 CTRL = 0x1F801DAA, XFER_ADDR = 0x1F801DA6, DATA = 0x1F801DA8, KON = 0x1F801D88, KOFF = 0x1F801D8C;
constexpr u32 ENDX = 0x1F801D9C, REV_BASE = 0x1F801DA2, REVERB = 0x1F801DC0;
constexpr u32 SAMPLE = 0x2000; // SPU RAM address of the test sample

u32 voice_reg(u32 v, u32 word) { return 0x1F801C00u + 16 * v + 2 * word; }

class SpuVoiceTest : public SpuTest {
protected:
    u64 frame = 0; // output frames rendered so far

    // Blocks of quiet ADPCM data with the given flag bytes, written through the data port.
    static void upload(u32 addr, std::initializer_list<u8> flags)
    {
        reg(XFER_ADDR, addr / 8);
        for (u8 f : flags) {
            reg(DATA, u32(f) << 8 | 0x00); // header 0 (shift 0, filter 0), flags
            for (int k = 0; k < 7; k++)
                reg(DATA, 0x1111);
        }
    }
    void start(u32 v, u16 adsr1, u16 adsr2, u16 pitch = 0x1000, u16 repeat = 0)
    {
        reg(voice_reg(v, 0), 0x3FFF);
        reg(voice_reg(v, 1), 0x3FFF);
        reg(voice_reg(v, 2), pitch);
        reg(voice_reg(v, 3), SAMPLE / 8);
        reg(voice_reg(v, 4), adsr1);
        reg(voice_reg(v, 5), adsr2);
        reg(voice_reg(v, 7), repeat);
        reg(CTRL, 0x8000);
        reg(KON, 1u << v);
    }
    // Renders n more frames.
    void frames(u64 n)
    {
        frame += n;
        to_frame(frame);
        spu_catch_up();
    }
    static u16 level(u32 v) { return u16(spu_read(voice_reg(v, 6))); }
};

// The slowest rate's increment stays 0; the next slower-than-slow rate moves after 32,768
// frames (its increment rounded up to 1), so 34,000 frames tell them apart.
TEST_F(SpuVoiceTest, TheSlowestEnvelopeRatesNeverMove)
{
    upload(SAMPLE, {0x07}); // one block that loops onto itself
    const struct {
        const char* what;
        u16 adsr1, adsr2;
        bool release, moves;
    } cases[] = {
        {"attack rate 127", 0x7F0F, 0x1FC0, false, false},
        {"attack rate 127 exponential", 0xFF0F, 0x1FC0, false, false},
        {"attack rate 126", 0x7E0F, 0x1FC0, false, true},
        {"release shift 31", 0x00FF, 0x1FDF, true, false},
        {"release shift 31 exponential", 0x00FF, 0x1FFF, true, false},
        {"release shift 30", 0x00FF, 0x1FDE, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start(0, c.adsr1, c.adsr2);
        frames(200); // attack rate 0 reaches the top, one decay step, the sustain (rate 127) holds
        if (c.release)
            reg(KOFF, 1);
        const u16 at = level(0);
        if (c.release) {
            EXPECT_GT(at, 0x4000);
        }
        frames(34000);
        EXPECT_EQ(level(0) != at, c.moves) << "from " << at << " to " << level(0);
        reg(voice_reg(0, 5), 0x0000);
        reg(KOFF, 1); // release rate 0 ends the voice before the next case
        frames(8);
    }
}

// A loop-start block makes its address the loop address and, for a guest voice, writes it
// to the repeat register at the moment the block is decoded; an end-with-repeat block then
// goes back there.
TEST_F(SpuVoiceTest, ALoopStartBlockWritesTheRepeatRegister)
{
    upload(SAMPLE, {0x00, 0x04, 0x03});
    start(3, 0x000F, 0x1FC0, 0x1000, 0x0123);
    frames(28); // block 0's 28 samples at one a frame
    EXPECT_EQ(spu_read(voice_reg(3, 7)), 0x0123u) << "before the loop-start block is decoded";
    frames(1);
    EXPECT_EQ(spu_read(voice_reg(3, 7)), (SAMPLE + 16) / 8);
    frames(56); // block 2 ends with repeat: back to block 1, not to where the register first said
    SpuVoiceState st;
    spu_get_voice_state(3, &st);
    EXPECT_EQ(st.cur_addr, SAMPLE + 32) << "playing block 1 again";
    EXPECT_EQ(spu_read(voice_reg(3, 7)), (SAMPLE + 16) / 8);
}

// The end flag is set when the end block is decoded, while its samples still play; a block
// without repeat ends the voice when it needs the next block, 28 frames later.
TEST_F(SpuVoiceTest, EndxIsSetWhenTheEndBlockIsDecoded)
{
    for (u8 flags : {u8(0x01), u8(0x03)}) {
        SCOPED_TRACE(int(flags));
        upload(SAMPLE, {0x00, flags});
        start(5, 0x000F, 0x1FC0);
        frames(28);
        EXPECT_EQ(spu_read(ENDX) & 0x20, 0u) << "block 0 has no end flag";
        frames(1);
        EXPECT_EQ(spu_read(ENDX) & 0x20, 0x20u) << "set as block 1 is decoded";
        EXPECT_NE(level(5), 0);
        frames(27);
        EXPECT_NE(level(5), 0) << "its samples still play";
        frames(1);
        EXPECT_EQ(level(5) == 0, flags == 0x01) << "without repeat the voice ends at the next fetch";
        reg(voice_reg(5, 5), 0x0000);
        reg(KOFF, 1u << 5);
        frames(8);
        reg(KON, 1u << 5);
        EXPECT_EQ(spu_read(ENDX) & 0x20, 0u) << "key-on clears it";
        reg(KOFF, 1u << 5);
        frames(8);
    }
}

// Noise steps every frame by SPUCNT bits 8-9 plus 4 against a period of 0x20000 >> bits
// 10-13: with all of them 0 the level changes once every 32,768 frames. A step longer than the
// period adds the period twice, so after a fast stretch the slow one starts on time.
TEST_F(SpuVoiceTest, NoiseWithItsBitsAllZeroChangesOnceEvery32768Frames)
{
    const struct {
        u16 fast; // SPUCNT for the first 1,000 frames, 0 for none
        u16 ctrl;
        std::vector<u64> changes; // frames (from the enabling write) whose step changed the level
    } cases[] = {
        {0, 0x8000, {0, 32768, 65536}},
        {0, 0x8300, {0, 18724, 37449, 56173, 74898}}, // step 7
        {0, 0x8400, {0, 16384, 32768, 49152, 65536}}, // period 0x10000
        {0xBF00, 0x8000, {1000, 33768, 66536}},       // step 7 against a period of 4 first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ctrl);
        SetUp();
        frame = 0;
        const u64 from = c.fast ? 1000 : 0;
        if (c.fast) {
            reg(CTRL, c.fast);
            frames(from);
        }
        reg(CTRL, c.ctrl);
        std::vector<u64> seen;
        SpuGlobalState g;
        spu_get_global_state(&g);
        u16 last = g.noise_lfsr;
        for (u64 f = from; f < 80000; f++) {
            frames(1);
            spu_get_global_state(&g);
            if (g.noise_lfsr != last)
                seen.push_back(f);
            last = g.noise_lfsr;
        }
        EXPECT_EQ(seen, c.changes);
        TearDown();
    }
}

// The reverb configuration words by register order from 0x1F801DC0.
enum : u32 { IIR_VOL = 2, WALL_VOL = 7, SAME_L = 10, SAME_R, SAME_SRC_L = 16, SAME_SRC_R, DIFF_L, DIFF_R,
             DIFF_SRC_L = 24, DIFF_SRC_R, IN_VOL_L = 30 };

void reverb_word(u32 k, u16 v) { spu_write(REVERB + 2 * k, v); }
void ram_half(u32 a, u16 v) { std::memcpy(&g_spu.spu_ram[a], &v, 2); }
u16 ram_half(u32 a)
{
    u16 v;
    std::memcpy(&v, &g_spu.spu_ram[a], 2);
    return v;
}

using SpuReverb = SpuTest;

// Each reflection writes iir x (wall x source) at its own address: the same-side ones read
// their own side's source, the cross-side ones the other side's. With both volumes at one
// half, each destination holds a quarter of its source.
TEST_F(SpuReverb, ReflectionsReadTheirSourcesCrossingForTheCrossSide)
{
    reg(REV_BASE, 0xE000); // the work area starts at 0x70000; the position starts there
    const u32 b = 0x70000;
    reverb_word(IIR_VOL, 0x4000);
    reverb_word(WALL_VOL, 0x4000);
    const struct {
        u32 src_word;
        u16 src_reg, value;
    } sources[] = {{SAME_SRC_L, 0x20, 0x0C00}, {SAME_SRC_R, 0x40, 0x1400}, {DIFF_SRC_L, 0x60, 0x2000},
                   {DIFF_SRC_R, 0x80, 0x1000}};
    for (const auto& s : sources) {
        reverb_word(s.src_word, s.src_reg);
        ram_half(b + s.src_reg * 8u, s.value);
    }
    const struct {
        const char* what;
        u32 dst_word;
        u16 dst_reg, want;
    } writes[] = {
        {"same side left", SAME_L, 0x100, 0x0300},
        {"same side right", SAME_R, 0x120, 0x0500},
        {"cross side left, from the right source", DIFF_L, 0x140, 0x0400},
        {"cross side right, from the left source", DIFF_R, 0x160, 0x0800},
    };
    for (const auto& w : writes)
        reverb_word(w.dst_word, w.dst_reg);
    reverb_step(0, 0, 1);
    for (const auto& w : writes)
        EXPECT_EQ(ram_half(b + w.dst_reg * 8u), w.want) << w.what;
}

// A 96-byte work area at 0x7FFA0 (no multiple of 96): the position runs to 0x7FFFE and comes
// back to the area's start, never to 0, and an address register far beyond the area's size
// lands inside it at the same distance from the position each time round.
TEST_F(SpuReverb, ThePositionWrapsToTheAreasStartWhateverItsSize)
{
    const u32 b = 0x7FFA0, size = 96;
    reg(REV_BASE, b / 8);
    reverb_word(IN_VOL_L, 0x7FFF);
    reverb_word(IIR_VOL, 0x7FFF);
    reverb_word(SAME_L, 0xFFFF); // 0x7FFF8 bytes on: 24 bytes on, modulo the area
    reverb_word(DIFF_L, 0xFFFF);
    for (u32 k = 0; k < 150; k++) {
        SpuGlobalState g;
        spu_get_global_state(&g);
        ASSERT_EQ(g.reverb_cur, b + 2 * k % size) << "step " << k;
        std::memset(&g_spu.spu_ram[b], 0, size);
        reverb_step(0x4000, 0, 1);
        for (u32 a = b; a < b + size; a += 2)
            ASSERT_EQ(ram_half(a), a == b + (24 + 2 * k) % size ? 0x3FFE : 0) << "step " << k << " at " << a;
    }
}

} // namespace
