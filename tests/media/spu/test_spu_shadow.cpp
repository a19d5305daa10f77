// The float shadow mixer: PSX_AUDIO_SHADOW over the setting; a voice with reverb beside CD
// audio pushed into the SPU, once the shadow is trusted, still carries its reverb tail and the
// CD audio at the exact mix's levels; and the verifier's trust on synthetic taps (three bad
// windows degrade with one message, then 2 and 4 good windows are needed; a 1.3 times louder
// shadow is calibrated; silence changes nothing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "runtime/core/util/psx_switches.h"
#include "runtime/media/spu/spu_cd_input.h"
#include "runtime/media/spu/spu_internal.h"
#include "runtime/media/spu/spu_shadow.h"
#include "tests/media/spu/spu_fixture.h"

namespace {

void set_shadow_env(const char* value)
{
    if (value)
        setenv("PSX_AUDIO_SHADOW", value, 1);
    else
        unsetenv("PSX_AUDIO_SHADOW");
    psx_switches_reset_for_tests();
}

class SpuShadowTest : public SpuTest {
protected:
    void TearDown() override
    {
        set_shadow_env(nullptr);
        spu_shadow_set_enabled(false);
        spu_shadow_reset();
        SpuTest::TearDown();
    }
    static void shadow_on()
    {
        set_shadow_env("1");
        spu_shadow_set_enabled(true);
        spu_shadow_reset();
    }
    static SpuShadowInfo info()
    {
        SpuShadowInfo i;
        spu_shadow_get_info(&i);
        return i;
    }
};

TEST_F(SpuShadowTest, EnvironmentOverridesTheSetting)
{
    const struct {
        const char* env;
        bool setting, on;
    } cases[] = {
        {nullptr, true, true}, {nullptr, false, false}, {"0", true, false}, {"yes", false, true},
        {"", true, false},     {"T", false, true},      {"on", false, true}, {"no", true, false},
    };
    for (const auto& c : cases) {
        set_shadow_env(c.env);
        spu_shadow_set_enabled(c.setting);
        EXPECT_EQ(spu_shadow_enabled(), c.on) << (c.env ? c.env : "unset") << " setting " << c.setting;
        set_shadow_env(c.env ? "0" : "1");
        EXPECT_EQ(spu_shadow_enabled(), c.on) << "decided once";
    }
}

// Root-mean-square of one channel over frames [from, to).
double rms(const std::vector<s16>& v, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t f = from; f < to; f++)
        sum += (double)v[2 * f] * v[2 * f];
    return std::sqrt(sum / (double)(to - from));
}

constexpr u32 k_base = 0x1F801C00;
constexpr u32 k_window = 65536;
// A small room (our own values), as the SPU cases use.
constexpr u16 k_room[32] = {0x007D, 0x005B, 0x6D80, 0x54B8, 0xBED0, 0x0000, 0x0000, 0xBA80, 0x5800, 0x5300, 0x04D6,
                            0x0333, 0x03F0, 0x0227, 0x0374, 0x01EF, 0x0334, 0x01B5, 0x0000, 0x0000, 0x0000, 0x0000,
                            0x0000, 0x0000, 0x0000, 0x0000, 0x01B4, 0x0136, 0x00B8, 0x005C, 0x8000, 0x8000};

// Phases of the scene, in frames: the voice with reverb and CD audio; the voice keyed off and
// the CD audio paused, so the reverb tail rings alone; the CD audio alone again.
constexpr u32 k_chunk = 735;
constexpr u32 k_voice_end = (5 * k_window / k_chunk + 1) * k_chunk, k_cd_again = k_voice_end + 11025, k_scene_end = k_cd_again + 22050;

// A looping one-block sine (28 samples) on voice 0 sent to reverb, CD audio at 441 Hz, the
// reverb of a small room; everything the guest would write to the SPU's registers.
std::vector<s16> play_scene()
{
    u8* block = &g_spu.spu_ram[0x1000];
    block[0] = 0x00; // filter 0, shift 0
    block[1] = 0x07; // loop start, end, repeat: the block loops on itself
    for (int k = 0; k < 28; k++) {
        const int nib = (int)std::lround(7.0 * std::sin(2.0 * M_PI * k / 28.0)) & 0xF;
        block[2 + k / 2] |= (u8)(nib << ((k & 1) * 4));
    }
    auto reg = [](u32 addr, u32 v) { spu_write(addr, v); };
    for (int k = 0; k < 32; k++)
        reg(k_base + 0x1C0 + 2 * k, k_room[k]);
    reg(k_base + 0x1A2, 0xC000);                         // reverb work area at 0x60000
    reg(k_base + 0x184, 0x3000), reg(k_base + 0x186, 0x3000); // reverb output volume
    reg(k_base + 0x180, 0x3FFF), reg(k_base + 0x182, 0x3FFF); // main volume
    reg(k_base + 0x1B0, 0x2000), reg(k_base + 0x1B2, 0x2000); // CD volume
    reg(k_base + 0x000, 0x2000), reg(k_base + 0x002, 0x2000); // voice 0
    reg(k_base + 0x004, 0x0800);                              // half rate: 787.5 Hz
    reg(k_base + 0x006, 0x1000 / 8);
    reg(k_base + 0x008, 0x000F), reg(k_base + 0x00A, 0x1FC0); // fastest attack, held, fast release
    reg(k_base + 0x198, 1);                                   // voice 0 into reverb
    reg(k_base + 0x1AA, 0x8000 | 0x0080 | 0x0001);            // on, reverb, CD audio
    reg(k_base + 0x188, 1);                                   // key on

    constexpr u32 chunk = k_chunk;
    std::vector<s16> cd(2 * chunk), out;
    u64 cd_phase = 0;
    for (u32 f = 0; f < k_scene_end; f += chunk) {
        if (f == k_voice_end)
            reg(k_base + 0x18C, 1); // key off: the voice releases, its reverb rings on
        if (f < k_voice_end || f >= k_cd_again) {
            for (u32 k = 0; k < chunk; k++, cd_phase++) {
                const s16 s = (s16)std::lround(12000.0 * std::sin(2.0 * M_PI * 441.0 * (double)cd_phase / 44100.0));
                cd[2 * k] = cd[2 * k + 1] = s;
            }
            spu_cd_audio_push(cd.data(), (s32)chunk);
        }
        psx_cycle_count = (u64)(f + chunk) * 768;
        spu_catch_up();
        const size_t at = out.size();
        out.resize(at + 2 * (size_t)spu_output_available());
        spu_output_pop(out.data() + at, spu_output_available());
    }
    return out;
}

TEST_F(SpuShadowTest, TrustedShadowKeepsReverbTailAndCdAudio)
{
    const std::vector<s16> canon = play_scene();
    ASSERT_GE(canon.size(), 2u * (k_scene_end - 735));
    shadow_on();
    psx_cycle_count = 0;
    spu_init(); // the same scene again from the SPU's power-on
    spu_catch_up();
    const std::vector<s16> shadow = play_scene();
    ASSERT_EQ(shadow.size(), canon.size());
    const SpuShadowInfo i = info();
    ASSERT_EQ(i.active, 1u);
    ASSERT_EQ(i.trusted, 1u) << "correlation " << i.last_correlation << " ratio " << i.last_ratio;
    EXPECT_EQ(i.degradations, 0u);

    bool replaced = false;
    for (size_t k = 2 * (k_voice_end - k_window); k < 2 * k_voice_end && !replaced; k++)
        replaced = shadow[k] != canon[k];
    EXPECT_TRUE(replaced) << "a trusted shadow replaces the exact mix";
    const struct {
        const char* what;
        size_t from, to;
    } parts[] = {
        {"voice, reverb and CD audio", k_voice_end - 22050, k_voice_end},
        {"the reverb tail", k_voice_end + 441, k_voice_end + 4410},
        {"CD audio", k_cd_again + 4410, k_scene_end - 735},
    };
    for (const auto& p : parts) {
        const double c = rms(canon, p.from, p.to), s = rms(shadow, p.from, p.to);
        ASSERT_GT(c, 300.0) << p.what << " is heard in the exact mix";
        EXPECT_NEAR(20.0 * std::log10(s / c), 0.0, 1.0) << p.what;
    }
}

// Synthetic taps: one voice playing level a (a sine at frame rate / 64) in the shadow and
// level b in the canonical block, for a whole window.
class VerifierTest : public SpuShadowTest {
protected:
    u64 phase = 0;
    void SetUp() override
    {
        SpuShadowTest::SetUp();
        shadow_on();
    }
    // Levels a and b as functions of the frame within the window.
    template <typename Shadow, typename Canon>
    void window(Shadow a, Canon b)
    {
        static s16 block[2 * SPU_SHADOW_TAP_FRAMES];
        for (u32 f0 = 0; f0 < k_window; f0 += SPU_SHADOW_TAP_FRAMES) {
            SpuShadowTap* taps = spu_shadow_tap_begin();
            for (u32 i = 0; i < SPU_SHADOW_TAP_FRAMES; i++, phase++) {
                const double w = std::sin(2.0 * M_PI * (double)phase / 64.0);
                SpuShadowVoice& e = taps[i].voices[0];
                e.s[0] = e.s[1] = e.s[2] = e.s[3] = (s16)std::lround(32767.0 * a(f0 + i) * w);
                e.env = 0x7FFF;
                e.vol_l = e.vol_r = 0x4000;
                e.valid = 1;
                spu_shadow_tap_frame_end(i, 0x8000, 0x8000, 1, 0, 0);
                block[2 * i] = block[2 * i + 1] = (s16)std::lround(32767.0 * b(f0 + i) * w);
            }
            spu_shadow_process(block, SPU_SHADOW_TAP_FRAMES);
        }
    }
    // A level that swells and fades four times a window.
    static double swell(u32 f) { return 0.3 + 0.1 * std::sin(2.0 * M_PI * f / 16384.0); }
    void good() { window(swell, swell); }
    void louder() { window([](u32 f) { return 1.3 * swell(f); }, swell); }
    // Same mean level, opposite envelopes: the level is fine, the shapes disagree.
    void bad()
    {
        auto up = [](u32 f) { return (f / 8192) % 2 ? 0.4 : 0.1; };
        window(up, [up](u32 f) { return 0.5 - up(f); });
    }
    void quiet_mismatch() { window(swell, [](u32) { return 0.0; }); }
};

TEST_F(VerifierTest, ThreeBadWindowsDegradeThenTrustNeedsTwoThenFourGoodWindows)
{
    good();
    ASSERT_EQ(info().trusted, 1u) << "one good window after a reset " << info().active << " " << info().last_correlation << " " << info().last_ratio << " " << spu_shadow_tap_count();
    testing::internal::CaptureStderr();
    bad(), bad();
    EXPECT_EQ(info().trusted, 1u) << "two strikes";
    bad();
    bad(); // already untrusted: no second message
    const std::string err = testing::internal::GetCapturedStderr();
    SpuShadowInfo i = info();
    EXPECT_EQ(i.trusted, 0u);
    EXPECT_EQ(i.degradations, 1u);
    const std::string msg = std::string("[spu_shadow] DEGRADED: reverting to canon SPU mix — ") + i.reason + "\n";
    EXPECT_EQ(err, msg);
    EXPECT_EQ(std::string(i.reason).rfind("shadow/canon correlation ", 0), 0u) << i.reason;
    EXPECT_NE(std::string(i.reason).find("(driver variant or unsupported feature)"), std::string::npos);

    for (u32 need : {2u, 4u}) {
        for (u32 k = 1; k < need; k++) {
            good();
            EXPECT_EQ(info().trusted, 0u) << k << " of " << need;
        }
        good();
        ASSERT_EQ(info().trusted, 1u) << need << " good windows";
        testing::internal::CaptureStderr();
        bad(), good(), bad(), bad(); // the good window takes one strike back
        EXPECT_EQ(info().trusted, 1u);
        bad();
        EXPECT_EQ(info().trusted, 0u);
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(info().degradations, 3u);
}

TEST_F(VerifierTest, LouderShadowIsCalibratedAndSilenceChangesNothing)
{
    louder(), louder();
    EXPECT_EQ(info().trusted, 0u) << "calibrating windows decide nothing";
    louder();
    EXPECT_NEAR(info().level_scale, 1.0 / 1.3, 0.01);
    louder();
    SpuShadowInfo i = info();
    EXPECT_EQ(i.trusted, 1u);
    EXPECT_NEAR(i.last_ratio, 1.0, 0.02);

    for (int k = 0; k < 4; k++)
        quiet_mismatch();
    EXPECT_EQ(info().trusted, 1u) << "silence is no bad window";
    bad(), bad(), bad();
    ASSERT_EQ(info().trusted, 0u);
    for (int k = 0; k < 4; k++)
        window([](u32) { return 0.0; }, [](u32) { return 0.0; });
    good();
    EXPECT_EQ(info().trusted, 0u) << "silence is no good window either: one more is needed";
    good();
    EXPECT_EQ(info().trusted, 1u);
}

} // namespace
