// The XA sound path's inner loops against plain one-frame-at-a-time versions of their rules:
// the resampler at both rates over input lengths around its seven-output period and past its
// output limit, the silence events over planted runs, and a tap's counts over extreme samples.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "runtime/media/cdrom/cdrom_internal.h"
#include "runtime/media/spu/audio_trace.h"

namespace {

// The rule in its plainest form: each output frame lies at a position of i whole input frames plus
// phase/44100, and moves on by rate/44100. At 37800 the phase goes 0, 37800, then 75600, which
// becomes one frame on and 31500. Output stops at 9408 frames or at the end of the input.
std::vector<s16> resample_reference(const std::vector<s16>& in, s32 n, s32 rate)
{
    std::vector<s16> out;
    s32 phase = 0, i = 0;
    while (out.size() < 2 * 9408u && i < n) {
        const s16* a = in.data() + 2 * i;
        // The last frame has no successor, so it is blended with itself and simply repeats.
        const s16* b = i + 1 < n ? a + 2 : a;
        // The product needs 64 bits: a difference of 65535 times a phase near 44100 is about 2.9
        // billion. The division rounds towards zero, and the kernel has to match that for negative
        // steps too.
        for (int c = 0; c < 2; c++)
            out.push_back(s16(a[c] + s64(b[c] - a[c]) * phase / 44100));
        phase += rate;
        i += phase / 44100;
        phase %= 44100;
    }
    return out;
}

// About one sample in ten is the lowest value and one in ten the highest, to strain the
// arithmetic. The spare frame at the end holds random data too, so a kernel that blends with the
// frame after the last is likely to give a different result.
std::vector<s16> random_frames(std::mt19937& rng, s32 n)
{
    std::vector<s16> f(2 * size_t(n) + 2);
    std::uniform_int_distribution<int> any(-32768, 32767), pick(0, 9);
    for (s16& v : f) {
        const int p = pick(rng);
        v = s16(p == 0 ? -32768 : p == 1 ? 32767 : any(rng));
    }
    return f;
}

TEST(XaKernels, ResampleMatchesTheStepRuleAtBothRates)
{
    std::mt19937 rng(7);
    // At 18900, 4032 frames give exactly the limit of 9408 and 4500 exceed it. At 37800 only 9000
    // does, as six input frames make seven.
    for (s32 rate : {37800, 18900})
        for (s32 n : {0, 1, 2, 3, 4, 6, 7, 8, 13, 14, 100, 2016, 4031, 4032, 4500, 9000}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << n << " frames");
            const std::vector<s16> in = random_frames(rng, n);
            const std::vector<s16> want = resample_reference(in, n, rate);
            // The filler beyond the result shows whether the kernel wrote past the count it
            // returned.
            std::vector<s16> got(2 * 9408 + 16, 0x5A5A);
            const s32 count = cd_xa_resample(in.data(), n, rate, got.data());
            ASSERT_EQ(size_t(count) * 2, want.size());
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
            EXPECT_EQ(got[want.size()], 0x5A5A) << "written past the count";
        }
}

std::vector<std::pair<s32, u32>> silence_reference(const std::vector<s16>& f, s32 count, s32 lba, u32 tag)
{
    std::vector<std::pair<s32, u32>> ev;
    s32 run = 0;
    // The loop goes one past the last frame so that a run reaching the end is closed and reported
    // as well.
    for (s32 i = 0; i <= count; i++) {
        if (i < count && f[2 * i] == 0 && f[2 * i + 1] == 0) {
            run++;
            continue;
        }
        // The length takes the low 14 bits, capped at 16383, the start frame bits 14 to 27, and
        // the tag is added above. A run of 64 from frame 100 with tag 0x10000000 gives 0x10190040.
        if (run >= 64)
            ev.push_back({lba, (u32(run > 0x3FFF ? 0x3FFF : run) | ((u32(i - run) << 14) & 0x0FFFC000u)) + tag});
        run = 0;
    }
    return ev;
}

std::vector<std::pair<s32, u32>> silence_events(void)
{
    std::vector<AudioTraceEvent> e(4096);
    e.resize(audio_trace_events_get(e.data(), u32(e.size())));
    std::vector<std::pair<s32, u32>> out;
    for (const AudioTraceEvent& x : e)
        if (x.kind == AUDIO_EV_CD_SILENCE)
            out.push_back({x.value, x.extra});
    return out;
}

TEST(XaKernels, SilenceEventsNameEveryRunOfSixtyFourFramesOrMore)
{
    std::mt19937 rng(11);
    // Run lengths at the limit, around the 32-frame looks, at both ends and one frame apart;
    // one channel alone silent does not count.
    const std::vector<std::vector<std::pair<s32, s32>>> layouts = {
        {{0, 64}}, {{0, 63}}, {{1, 64}}, {{31, 64}}, {{33, 63}}, {{32, 96}}, {{4000, 32}},
        {{3968, 64}}, {{100, 64}, {165, 64}}, {{32, 1}, {34, 64}}, {{0, 4032}}, {{10, 20000}}, {{5, 70}, {76, 1}, {77, 200}},
    };
    for (size_t t = 0; t < layouts.size() + 40; t++) {
        SCOPED_TRACE(t);
        const s32 count = t < layouts.size() ? 4032 : s32(rng() % 9408) + 1;
        std::vector<s16> f = random_frames(rng, count);
        // Removes chance zeros, so that the planted runs are the only silence.
        for (s16& v : f)
            v = v ? v : 1;
        std::vector<std::pair<s32, s32>> runs = t < layouts.size() ? layouts[t] : std::vector<std::pair<s32, s32>>{};
        // Random runs may overlap, join or be cut off at the end. That does no harm, as the
        // reference works from the samples and not from this list.
        for (int k = 0; t >= layouts.size() && k < 6; k++)
            runs.push_back({s32(rng() % u32(count)), s32(rng() % 160)});
        for (auto [first, len] : runs)
            for (s32 i = first; i < first + len && i < count; i++)
                f[2 * size_t(i)] = f[2 * size_t(i) + 1] = 0;
        f[2 * size_t(count / 2)] = 0; // the left channel alone
        // Empties the trace, so the events read back belong to this layout alone.
        audio_trace_init();
        cd_note_silence(f.data(), count, 1234, 0x10000000u);
        EXPECT_EQ(silence_events(), silence_reference(f, count, 1234, 0x10000000u));
    }
}

TEST(XaKernels, TapCountsTakeTheLouderChannelOfEachFrame)
{
    // The louder channel of the eight frames is 0, 32768, 256, 257, 257, 1, 1 and 300. Seven are
    // not silent, and four are above 256, the level that does not yet count as audible. The peak
    // of 32768 doesn't fit in an s16, so the magnitude must be taken in a wider type.
    const std::vector<s16> f = {0, 0, -32768, 5, 256, -256, 0, 257, -257, 0, 1, 0, 0, -1, 300, 40};
    audio_trace_init();
    audio_trace_pcm(AUDIO_TAP_CD_IN, f.data(), s32(f.size() / 2));
    AudioTraceStats st{};
    audio_trace_get_stats(&st);
    EXPECT_EQ(st.frames[AUDIO_TAP_CD_IN], 8u);
    EXPECT_EQ(st.nonsilent[AUDIO_TAP_CD_IN], 7u);
    EXPECT_EQ(st.audible[AUDIO_TAP_CD_IN], 4u);
    EXPECT_EQ(st.peak[AUDIO_TAP_CD_IN], 32768);
    // Feeds the second frame again by itself: the totals add up across calls, from 8 to 9 frames
    // and from 4 to 5 audible.
    audio_trace_pcm(AUDIO_TAP_CD_IN, f.data() + 2, 1);
    audio_trace_get_stats(&st);
    EXPECT_EQ(st.frames[AUDIO_TAP_CD_IN], 9u) << "one frame counts";
    EXPECT_EQ(st.audible[AUDIO_TAP_CD_IN], 5u);
}

} // namespace
