// Rewind without the run loop: the settings its switches give (and the launcher's choice
// never over them), the title block, the ring and thumbnail table after more captures than
// the depth, the movie interval during a 24-bit display and after an MDEC decode, the
// browser's navigation timings and slide curve on an injected clock, opening empty, and a
// failed load that puts the undo snapshot back; and the host frame's browser loop (headless,
// on its injectable clock) browsing back with held keys and asking for the chosen entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/frame/host_frame.h"
#include "host/host_settings.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/media/mdec/mdec_internal.h"
#include "runtime/snapshot/rewind_internal.h"
#include "runtime/snapshot/snapshot.h"
#include "tests/snapshot/savestate_fixture.h"

namespace {

constexpr u32 k_code = 0x80010000u;

class RewindTest : public SavestateTest {
protected:
    void SetUp() override
    {
        SavestateTest::SetUp();
        psx_rewind_reset_for_tests();
    }
    void TearDown() override
    {
        for (const char* v : {"PSX_REWIND", "PSX_REWIND_INTERVAL", "PSX_REWIND_DEPTH", "PSX_REWIND_FMV_INTERVAL"})
            unsetenv(v);
        psx_switches_reset_for_tests();
        psx_rewind_reset_for_tests();
        SavestateTest::TearDown();
    }
    void start(int interval)
    {
        psx_rewind_set_enabled(1);
        psx_rewind_set_interval(interval);
        ASSERT_EQ(psx_rewind_configure(k_bios, k_entry), 1);
        cpu.pc = k_code;
    }
    void frame()
    {
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, k_code);
    }
    RewindInfo info()
    {
        RewindInfo i;
        psx_rewind_info(&i);
        return i;
    }
    // Runs the frames; the frame numbers at which a capture was taken.
    std::vector<u32> captures_over(int frames)
    {
        std::vector<u32> captured;
        for (int i = 0; i < frames; i++) {
            const u32 before = info().count;
            frame();
            if (info().count != before)
                captured.push_back(info().frame);
        }
        return captured;
    }
};

TEST_F(RewindTest, SwitchesGiveTheSnappedSettings)
{
    struct Case {
        const char* interval;
        const char* depth;
        u32 want_interval, want_depth;
    } cases[] = {
        {"0", "3", 1, 50},   {"7", "175", 8, 150}, {"14", "125", 15, 100},
        {"6", "75", 4, 50},  {"30", "-5", 15, 200}, {"-1", "0", 15, 50},
    };
    for (const Case& c : cases) {
        setenv("PSX_REWIND", "1", 1);
        setenv("PSX_REWIND_INTERVAL", c.interval, 1);
        setenv("PSX_REWIND_DEPTH", c.depth, 1);
        psx_switches_reset_for_tests();
        psx_rewind_reset_for_tests();
        EXPECT_EQ(rewind_wanted(), 1);
        EXPECT_EQ(info().interval, c.want_interval) << c.interval;
        EXPECT_EQ(info().depth, c.want_depth) << c.depth;
        EXPECT_EQ(info().fmv_interval, 4u);
    }
    setenv("PSX_REWIND", "0", 1);
    psx_switches_reset_for_tests();
    psx_rewind_reset_for_tests();
    psx_rewind_set_enabled(1);
    EXPECT_EQ(rewind_wanted(), 0) << "the switch beats the launcher";
    unsetenv("PSX_REWIND");
    psx_switches_reset_for_tests();
    psx_rewind_reset_for_tests();
    EXPECT_EQ(rewind_wanted(), 0) << "off when the launcher never said";
    EXPECT_EQ(psx_rewind_configure(k_bios, k_entry), 0);
    EXPECT_EQ(psx_rewind_toggle(), 0);
}

// Once the settings are resolved the launcher's choice applies at once, unless PSX_REWIND
// (set and not empty) decided: then the switch stays in force.
TEST_F(RewindTest, TheLauncherNeverOverridesTheSwitch)
{
    const struct {
        const char* env; // null: unset
        int first, want_first, second, want_second;
    } rows[] = {
        {"0", 1, 0, 1, 0},
        {"1", 0, 1, 0, 1},
        {nullptr, 0, 0, 1, 1},
        {nullptr, 1, 1, 0, 0},
        {"", 1, 1, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.env ? r.env : "(unset)");
        if (r.env)
            setenv("PSX_REWIND", r.env, 1);
        else
            unsetenv("PSX_REWIND");
        psx_switches_reset_for_tests();
        psx_rewind_reset_for_tests();
        psx_rewind_set_enabled(r.first);
        EXPECT_EQ(rewind_wanted(), r.want_first);
        psx_rewind_set_enabled(r.second);
        EXPECT_EQ(rewind_wanted(), r.want_second);
    }
}

// Turning the title block on drops a capture that was due (it is not taken once the block
// lifts) and closes an open browser; frames are not counted while it holds.
TEST_F(RewindTest, TheTitleBlockDropsADueCaptureAndClosesTheBrowser)
{
    start(15);
    psx_rewind_note_frame();
    ASSERT_EQ(info().capture_due, 1);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_set_title_blocked(1);
    EXPECT_EQ(psx_rewind_title_blocked(), 1);
    EXPECT_EQ(info().capture_due, 0);
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_EQ(psx_rewind_toggle(), 0) << "off in this mode";
    frame();
    EXPECT_EQ(info().frame, 1u);
    psx_rewind_set_title_blocked(0);
    psx_rewind_poll(&cpu, k_code);
    EXPECT_EQ(info().count, 0u) << "the due capture was dropped";
    frame();
    EXPECT_EQ(info().count, 1u);
    EXPECT_EQ(info().ticks[0], 2u);
}

TEST_F(RewindTest, DepthFiftyKeepsTheNewestFiftyInRingAndTable)
{
    start(1);
    for (int i = 0; i < 60; i++)
        frame();
    const RewindInfo r = info();
    ASSERT_EQ(r.count, 50u);
    ASSERT_EQ(rbe_snap_ring_count(g_rw.ring), 50u);
    for (u32 i = 0; i < 50; i++) {
        EXPECT_EQ(r.ticks[i], 11 + i);
        EXPECT_EQ(rbe_snap_ring_has(g_rw.ring, 11 + i), 1) << 11 + i;
    }
    EXPECT_EQ(rbe_snap_ring_has(g_rw.ring, 10), 0);
    EXPECT_EQ(r.sel, 49);
}

TEST_F(RewindTest, MovieIntervalRulesDuringATwentyFourBitDisplay)
{
    start(15);
    EXPECT_EQ(captures_over(31), (std::vector<u32>{1, 16, 31}));
    gpu_write_gp1(0x08000011u); // 24-bit colour
    ASSERT_EQ(gpu_display_is_depth24(), 1);
    EXPECT_EQ(captures_over(12), (std::vector<u32>{35, 39, 43}));
}

// A colour decode of the MDEC within the last 8 frames is a movie too: the movie interval
// (4) is in force while it lasts, the interval (15) again once it is long past.
TEST_F(RewindTest, MdecActivityCountsAsAMovie)
{
    start(15);
    EXPECT_EQ(captures_over(1), (std::vector<u32>{1}));
    mdec_last_color_decode_cycle = s64(psx_cycle_count);
    ASSERT_EQ(mdec_recently_active(8), 1);
    EXPECT_EQ(captures_over(12), (std::vector<u32>{5, 9, 13}));
    mdec_last_color_decode_cycle = MDEC_NEVER;
    EXPECT_EQ(captures_over(15), (std::vector<u32>{28}));
}

TEST_F(RewindTest, NavigationRepeatsAfter280ThenEvery70Milliseconds)
{
    start(1);
    for (int i = 0; i < 20; i++)
        frame();
    ASSERT_EQ(psx_rewind_toggle(), 1);
    EXPECT_EQ(info().sel, 19);
    psx_rewind_nav_held(1, 0, 0, 0, 1000); // held when it opened: nothing until released
    EXPECT_EQ(info().sel, 19);
    psx_rewind_nav_held(0, 0, 0, 0, 1010);
    struct Step {
        int left, right;
        u32 now;
        int sel;
    } steps[] = {
        {1, 0, 2000, 18}, {1, 0, 2279, 18}, {1, 0, 2280, 17}, {1, 0, 2349, 17}, {1, 0, 2350, 16},
        {1, 0, 2420, 15}, {0, 0, 2430, 15}, {0, 1, 3000, 16}, {0, 1, 3280, 17}, {1, 1, 3300, 16},
        {1, 1, 3580, 15}, {0, 0, 3600, 15},
    };
    for (const Step& s : steps) {
        psx_rewind_nav_held(s.left, s.right, 0, 0, s.now);
        EXPECT_EQ(info().sel, s.sel) << "at " << s.now;
    }
    for (int i = 0; i < 30; i++)
        psx_rewind_move(+1);
    EXPECT_EQ(info().sel, 19) << "not past the newest";
    psx_rewind_nav_held(0, 0, 0, 1, 4000);
    EXPECT_EQ(psx_rewind_is_open(), 0);
}

TEST_F(RewindTest, SlideFollowsTheEaseCurve)
{
    start(1);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    const u32 t0 = 5000;
    psx_rewind_present_tick(t0);
    EXPECT_FLOAT_EQ(psx_rewind_slide(), 0.0f);
    for (u32 dt : {45u, 90u, 135u}) {
        psx_rewind_present_tick(t0 + dt);
        const float p = float(dt) / 180.0f;
        EXPECT_NEAR(psx_rewind_slide(), 1.0f - (1.0f - p) * (1.0f - p), 1e-5f) << dt;
    }
    psx_rewind_present_tick(t0 + 180);
    EXPECT_FLOAT_EQ(psx_rewind_slide(), 1.0f);
    EXPECT_EQ(psx_rewind_needs_present(), 1);
    const u32* px;
    int w, h;
    ASSERT_EQ(psx_rewind_overlay_image(&px, &w, &h), 1);
    EXPECT_EQ(psx_rewind_accept(), 0) << "nothing to load yet";
    ASSERT_EQ(psx_rewind_cancel(), 1);
    psx_rewind_present_tick(9000);
    psx_rewind_present_tick(9090);
    EXPECT_NEAR(psx_rewind_slide(), 0.25f, 1e-5f);
    psx_rewind_present_tick(9180);
    EXPECT_FLOAT_EQ(psx_rewind_slide(), 0.0f);
    EXPECT_EQ(psx_rewind_needs_present(), 0);
    EXPECT_EQ(psx_rewind_overlay_image(&px, &w, &h), 0);
}

TEST_F(RewindTest, FailedLoadPutsTheUndoSnapshotBack)
{
    start(1);
    fill_machine(8);
    frame();
    frame();
    // Entry 2 holds a snapshot whose restored pc no load accepts.
    CPUState bad = cpu;
    bad.pc = 0x80000000u;
    u8* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(boot_state_save_buffer_raw(&bad, k_bios, k_entry, &data, &size), 1);
    ASSERT_EQ(rbe_snap_ring_store(g_rw.ring, 2, data, size), 1);
    fill_machine(9);
    const MachineImage before = machine_image(cpu);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    ASSERT_EQ(psx_rewind_accept(), 1);
    psx_rewind_poll(&cpu, k_code);
    EXPECT_EQ(machine_image_diff(machine_image(cpu), before), "");
    EXPECT_EQ(cpu.pc, k_code);
    EXPECT_EQ(info().count, 2u) << "nothing dropped";
    EXPECT_EQ(psx_rewind_is_open(), 0);
}

// The browser loop's clock: every delay moves it on and plays the next step of the script
// of held keys (by delay count): Left twice, each press released, then Return.
u32 s_loop_now, s_loop_delays;
u32 loop_ticks(void) { return s_loop_now; }
void loop_delay(u32 ms)
{
    s_loop_now += ms;
    u8* keys = const_cast<u8*>(plat_sdl_keyboard_state());
    switch (++s_loop_delays) {
    case 5: case 15: keys[PLAT_SDL_SC_LEFT] = 1; break;
    case 10: case 20: keys[PLAT_SDL_SC_LEFT] = 0; break;
    case 25: keys[PLAT_SDL_SC_RETURN] = 1; break;
    case 500: keys[PLAT_SDL_SC_ESCAPE] = 1; break; // a loop that never loaded ends
    }
}

TEST_F(RewindTest, HostBrowserLoopBrowsesBackAndAcceptsAnEntry)
{
    start(1);
    for (int i = 0; i < 5; i++)
        frame();
    ASSERT_EQ(psx_rewind_toggle(), 1);
    ASSERT_EQ(info().sel, 4);

    const bool headless = g_headless;
    g_headless = true;
    s_loop_now = 1000;
    s_loop_delays = 0;
    host_frame_set_clock(loop_ticks, loop_delay);
    rewind_host_pause_loop();
    host_frame_set_clock(nullptr, nullptr);
    g_headless = headless;
    std::fill_n(const_cast<u8*>(plat_sdl_keyboard_state()), 512, u8(0));

    EXPECT_LT(s_loop_delays, 500u) << "Return did not load";
    EXPECT_EQ(psx_rewind_is_open(), 0);
    // The load of the entry two back from the newest waits for the run loop's next poll.
    EXPECT_EQ(g_rw.load_pending, 1);
    EXPECT_EQ(g_rw.load_tick, info().ticks[2]);
    g_rw.load_pending = 0;
}

} // namespace
