// The host audio output on the machine's SPU with SDL's dummy driver, a driver that fails to
// open and a headless run: the pumps catch the SPU up and drain it, the newest 2,048 frames of a
// backlog are kept, a snapshot-load resync throws away what was buffered without a spurious
// underrun, sink pumps count what they discard and the gate at 1 keeps nothing; the fade-in's
// ramp over three pumps and the host volume, as queued in legacy mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/host_osd.h"
#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "runtime/media/audio/host_audio.h"
#include "runtime/media/spu/audio_trace.h"
#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_cd_input.h"
#include "runtime/media/spu/spu_output.h"
#include "tests/support/machine_fixture.h"

namespace {

enum Driver { DUMMY, FAILING, HEADLESS };

class HostAudioTest : public MachineTest, public ::testing::WithParamInterface<Driver> {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        setenv("SDL_AUDIODRIVER", GetParam() == FAILING ? "no_such_driver" : "dummy", 1);
        s_audio_gate = 0;
        g_audio_cycle_resync = 0;
        g_audio_unmute_resync = 0;
        g_turbo_audio_sink_frames = 0;
        spu_catch_up();
        sdl_audio_startup(60, GetParam() == HEADLESS);
    }
    void TearDown() override
    {
        sdl_audio_shutdown();
        unsetenv("SDL_AUDIODRIVER");
        MachineTest::TearDown();
    }
    static void advance_frames(u64 frames) { psx_cycle_count += frames * 768; }
    static bool opened()
    {
        double f, t, c;
        u64 u, o;
        int leg;
        u32 rate;
        return psx_audio_out_stats(&f, &t, &u, &o, &c, &leg, &rate) != 0;
    }
};

TEST_P(HostAudioTest, PumpsDrainTheSpuWithOrWithoutADevice)
{
    EXPECT_EQ(opened(), GetParam() == DUMMY);
    for (int i = 0; i < 200; i++) {
        advance_frames(735);
        sdl_audio_pump(0);
        ASSERT_EQ(spu_output_available(), 0u);
    }
    EXPECT_EQ(spu_output_overflow_drops(), 0u);
    // A backlog of 5,000 frames: the newest 2,048 are taken, the rest dropped.
    advance_frames(5000);
    u64 before = audio_trace_events_total();
    sdl_audio_pump(0);
    EXPECT_EQ(spu_output_available(), 0u);
    AudioTraceEvent ev[4];
    u32 got = audio_trace_events_get(ev, 4);
    ASSERT_GT(audio_trace_events_total(), before);
    EXPECT_EQ(ev[got - 1].kind, AUDIO_EV_PUMP);
    EXPECT_EQ(ev[got - 1].value, 2048);
}

TEST_P(HostAudioTest, SinkCountsResyncDropsAndTheMuteGateKeepsNothing)
{
    advance_frames(5000);
    sdl_audio_pump(1);
    EXPECT_EQ(g_turbo_audio_sink_frames, 5000u);
    // A snapshot load: the next pump throws everything away and delivers nothing.
    advance_frames(735);
    g_audio_cycle_resync = 1;
    sdl_audio_pump(0);
    EXPECT_EQ(g_audio_cycle_resync, 0);
    EXPECT_EQ(spu_output_available(), 0u);
    EXPECT_EQ(g_audio_unmute_resync, 1);
    advance_frames(735);
    sdl_audio_pump(0);
    EXPECT_EQ(g_audio_unmute_resync, GetParam() == DUMMY ? 0 : 1); // re-based by a live buffer only
    // Muted: the SPU keeps nothing and mid-frame pumps do nothing.
    s_audio_gate = 1;
    advance_frames(735);
    sdl_audio_pump_midframe();
    spu_catch_up();
    EXPECT_EQ(spu_output_available(), 0u);
    s_audio_gate = 0;
}

INSTANTIATE_TEST_SUITE_P(Drivers, HostAudioTest, ::testing::Values(DUMMY, FAILING, HEADLESS));

// Legacy mode on the dummy device queues exactly the frames the pump made, and audio tap 2
// counts them: a steady CD audio level shows the gains the pump applied.
class HostAudioGainTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("CORVANE_AUDIO_LEGACY", "1", 1);
        psx_switches_reset_for_tests();
        s_audio_gate = 0;
        sdl_audio_fadein_left = 0;
        spu_write(0x1F801D80, 0x3FFF); // main volume
        spu_write(0x1F801D82, 0x3FFF);
        spu_write(0x1F801DB0, 0x7FFF); // CD volume
        spu_write(0x1F801DB2, 0x7FFF);
        spu_write(0x1F801DAA, 0x8001); // on, CD audio
        // The level the SPU makes of the CD frames, before the pump's gains.
        feed(64);
        spu_catch_up();
        s16 made[2 * 64];
        const u32 n = spu_output_pop(made, 64);
        level = n ? made[2 * (n - 1)] : 0;
        sdl_audio_startup(60, 0);
    }
    void TearDown() override
    {
        sdl_audio_shutdown();
        host_volume_set(100);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("CORVANE_AUDIO_LEGACY");
        psx_switches_reset_for_tests();
        MachineTest::TearDown();
    }
    // n frames of the steady level into the CD input, and the clock moved over them.
    static void feed(u32 n)
    {
        std::vector<s16> cd(2 * n, 10000);
        spu_cd_audio_push(cd.data(), (s32)n);
        psx_cycle_count += (u64)n * 768;
    }
    static void pump(u32 n)
    {
        feed(n);
        sdl_audio_pump(0);
    }
    static s32 host_peak()
    {
        AudioTraceStats st;
        audio_trace_get_stats(&st);
        return st.peak[AUDIO_TAP_HOST];
    }
    s16 level = 0;
};

TEST_F(HostAudioGainTest, FadeInRampsOverThreePumpsAndTheHostVolumeScales)
{
    ASSERT_GT(level, 9000);
    sdl_audio_fadein_left = HOST_AUDIO_FADEIN_FRAMES;
    // Frame k of the ramp has the gain 1 - (1,764 - k) / 1,764, truncated toward zero.
    const struct {
        int left;
        s32 peak;
    } pumps[] = {{1029, level * 734 / 1764}, {294, level * 1469 / 1764}, {0, level}};
    for (const auto& p : pumps) {
        pump(735);
        EXPECT_EQ(sdl_audio_fadein_left, p.left);
        EXPECT_NEAR(host_peak(), p.peak, 1) << p.left;
    }
    for (s32 v : {50, 0, 100}) {
        audio_trace_init();
        host_volume_set(v);
        pump(735);
        EXPECT_NEAR(host_peak(), level * v / 100, 1) << v;
    }
}

} // namespace
