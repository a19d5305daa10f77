// The host frame's per-frame rules driven frame by frame: turbo loads, the movie skip's
// hold, the fast-forward multiplier, the load-transition ring and the mute's fade-out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/frame/host_frame.h"
#include "host/host_shell.h"
#include "runtime/media/audio/host_audio.h"
#include "tests/support/process_run.h"

namespace {

// Runs a load pattern ('L' loading, '.' not) and answers the turbo flags as '1'/'0'.
std::string turbo_pattern(const char* loads, int enabled = 1)
{
    TurboLoadState st{};
    std::string out;
    for (const char* p = loads; *p; p++)
        out += turbo_load_step(&st, *p == 'L', enabled, 6) ? '1' : '0';
    return out;
}

TEST(FrameSteps, TurboLoadsStartOnTheFourthLoadingFrameAndReleaseOverSix)
{
    struct Case {
        const char* loads;
        int enabled;
        const char* turbo;
    } cases[] = {
        {"LLL.........", 1, "000000000000"},     // a 3-frame load never turbo
        {"LLLL........", 1, "000111111100"},     // on at the 4th, six release frames after
        {"LLLL..L.......", 1, "00011111111110"}, // a load during the release restarts it
        {"LLLLLLLL", 0, "00000000"},             // turbo loads off
    };
    for (const Case& c : cases)
        EXPECT_EQ(turbo_pattern(c.loads, c.enabled), c.turbo) << c.loads;
}

TEST(FrameSteps, MovieSkipHoldsFourFramesAfterEachDecode)
{
    MovieSkipState st{};
    // Decodes on frames 0 and 1 with XA: skip while the count moves and four frames after.
    const int counts[] = {1, 2, 2, 2, 2, 2, 2};
    std::string xa, no_xa_off;
    for (int c : counts)
        xa += movie_skip_step(&st, c, 1, 0, 4) ? '1' : '0';
    EXPECT_EQ(xa, "1111100");
    // Without XA the skip needs the no-XA setting, and then uses its own hold.
    MovieSkipState a{}, b{};
    std::string off, on;
    for (int c : counts) {
        off += movie_skip_step(&a, c, 0, 0, 2) ? '1' : '0';
        on += movie_skip_step(&b, c, 0, 1, 2) ? '1' : '0';
    }
    EXPECT_EQ(off, "0000000");
    EXPECT_EQ(on, "1110000");
}

TEST(FrameSteps, FastForwardMultiplierRule)
{
    struct Case {
        const char* text;
        int want;
    } cases[] = {{nullptr, 4}, {"", 4}, {"8", 8}, {"2", 2}, {"16", 16}, {"17", 4}, {"1", 4},
                 {"max", -1}, {"MAX", -1}, {"0", -1}, {"Max", 4}, {"8x", 4}, {"-3", 4}};
    for (const Case& c : cases)
        EXPECT_EQ(fast_forward_multiplier_parse(c.text), c.want) << (c.text ? c.text : "(unset)");
}

TEST(FrameSteps, LoadTransitionRingRecordsChangesOnlyAndKeepsTheLast512)
{
    load_transition_reset();
    s_frame_count = 10;
    load_transition_note(0, 0, 0, 0);
    EXPECT_EQ(load_transition_total(), 0u) << "nothing changed from the clear start";
    load_transition_note(1, 1, 0, 1);
    load_transition_note(1, 1, 0, 2);
    s_frame_count = 11;
    load_transition_note(1, 1, 1, 70000);
    ASSERT_EQ(load_transition_total(), 2u);
    LoadTransition r{};
    ASSERT_TRUE(load_transition_get(1, &r));
    EXPECT_EQ(r.frame, 11u);
    EXPECT_EQ(r.load_run, 0xFFFF) << "the run saturates";
    EXPECT_EQ(r.turbo, 1);
    EXPECT_FALSE(load_transition_get(2, &r));
    for (int i = 0; i < 600; i++)
        load_transition_note(i & 1, 0, 0, 0);
    EXPECT_EQ(load_transition_total(), 602u);
    EXPECT_FALSE(load_transition_get(602 - 513, &r)) << "more than 512 behind";
    EXPECT_TRUE(load_transition_get(602 - 512, &r));
    load_transition_reset();
}

// The fade-out ramp against the Python model: from volume/100 x (1 - fadein_left/1764) to 0.
TEST(FrameSteps, MuteFadeOutMatchesTheModel)
{
    struct Case {
        u32 count;
        int volume, fadein_left;
    } cases[] = {{1764, 100, 0}, {1764, 60, 0}, {500, 100, 882}, {1, 100, 0}};
    for (const Case& c : cases) {
        std::vector<s16> frames(2 * c.count);
        for (u32 i = 0; i < 2 * c.count; i++)
            frames[i] = s16((i * 7919) % 60000 - 30000);
        const std::vector<s16> in = frames;
        audio_fade_out_apply(frames.data(), c.count, c.volume, c.fadein_left);
        std::string script =
            "import struct,sys\n"
            "n,vol,left=" + std::to_string(c.count) + "," + std::to_string(c.volume) + "," +
            std::to_string(c.fadein_left) + "\n"
            "start=vol/100.0*(1.0-left/1764.0)\n"
            "span=float(n-1) if n>1 else 1.0\n"
            "out=[]\n"
            "for i in range(2*n):\n"
            "    s=((i*7919)%60000)-30000\n"
            "    out.append(int(s*(start*float(n-1-i//2)/span)))\n"
            "sys.stdout.write(','.join(map(str,out)))\n";
        const ProcessRun py = run_process({"python3", "-c", script});
        ASSERT_EQ(py.status, 0) << py.err;
        std::string got;
        for (u32 i = 0; i < 2 * c.count; i++)
            got += (i ? "," : "") + std::to_string(frames[i]);
        EXPECT_EQ(got, py.out) << "count " << c.count;
        EXPECT_EQ(frames[2 * (c.count - 1)], 0) << "the last frame is silent";
    }
}

} // namespace
