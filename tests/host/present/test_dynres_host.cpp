// Dynamic resolution's host side on fakes of the renderer and both controllers: the set-up
// range (floor from the minimum lines, inert when floor equals ceiling, PSX_DYNRES_FORCE, the
// off line), level steps with their cost, forcing and releasing, and the status JSON parsed
// by Python's json in both modes, on and off.
#include <cstdlib>
#include <fstream>

#include "host/host_settings.h"
#include "runtime/core/util/psx_switches.h"
#include "tests/host/present/present_fixture.h"
#include "tests/support/dynres_fakes.h"

namespace {

// Each test runs the real dynres_setup against fake renderer and controller calls. SetUp chooses
// 240 reference lines and a 720-line minimum, which gives a floor of 720 / 240 = 3 unless a test
// changes them. Tests set their environment and fakes first and then call setup(), since the range
// is worked out there.
class DynresHostTest : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override
    {
        dynres_fakes_install();
        g_video_ref_lines = 240;
        g_video_dynres = 1;
        g_video_dynres_min = 720;
        g_video_internal_res = 0;
    }
    void TearDown() override
    {
        // The order matters: the variables go and the switches are reset first, then dynres_setup
        // runs with OpenGL off while the fakes still stand in for the outside calls, and only then
        // are the fakes removed.
        unsetenv("PSX_DYNRES_FORCE");
        unsetenv("PSX_DYNRES_TRACE");
        psx_switches_reset_for_tests();
        g_dynres_fakes.gl_active = 0;
        dynres_setup(); // closes a trace file
        dynres_fakes_remove();
        g_video_dynres = 0;
        g_video_dynres_min = 720;
        g_video_internal_res = 0;
    }
    std::string setup()
    {
        // The fake renderer starts at its ceiling, so a later level change is a step down from
        // there, such as 8 to 5.
        g_dynres_fakes.stats.ceiling = g_dynres_fakes.ceiling;
        g_dynres_fakes.stats.level = g_dynres_fakes.ceiling;
        // Drops switch values read earlier, so that a PSX_DYNRES_ variable the test has just set
        // or unset is seen by this set-up.
        psx_switches_reset_for_tests();
        testing::internal::CaptureStdout();
        dynres_setup();
        return testing::internal::GetCapturedStdout();
    }
    // The status members, braced, parsed by Python and printed back.
    std::string status_as_python(const char* name)
    {
        char buf[2048];
        const int n = psx_dynres_status_json(buf, sizeof buf);
        // A length equal to the buffer size or above would mean the text was cut, and the parse
        // below would then fail for the wrong reason.
        EXPECT_LT(n, int(sizeof buf));
        const auto path = dir.path() / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Python opens it.
        std::ofstream(path) << "{" << buf << "}";
        const ProcessRun r = run_present_model({ "json", path.string() });
        EXPECT_EQ(r.status, 0) << buf << "\n" << r.err;
        return r.out;
    }
};

TEST_F(DynresHostTest, SetUpRangeFromTheMinimumLines)
{
    // Floors follow from lines / 240: 720 gives 3 and 240 gives 1, while 0 also ends at 1. With -1
    // the floor comes from the internal resolution when one is set (480 gives 2), otherwise from
    // the display: 2160 / 240 = 9, capped at the ceiling of 8, leaves no range. The controllers
    // are given the forced level as written, but the renderer steps to the level clamped into the
    // range, hence "classic_force 2" with "step 8".
    const struct {
        int ceiling, minimum, internal_res, display;
        const char* force;
        int enabled, floor;
        const char* line;
        std::vector<std::string> calls;
    } cases[] = {
        { 8, 720, 0, 1080, nullptr, 1, 3, "corvane: dynamic resolution on: 3x..8x (720..1920 lines)\n",
            { "classic_init 3 8 8", "rt_init 3 8 8" } },
        { 8, -1, 0, 2160, nullptr, 0, 8, "corvane: dynamic resolution inert (floor = ceiling): 8x..8x (1920..1920 lines)\n",
            { "classic_init 8 8 8", "rt_init 8 8 8" } },
        { 8, -1, 480, 2160, nullptr, 1, 2, "corvane: dynamic resolution on: 2x..8x (480..1920 lines)\n",
            { "classic_init 2 8 8", "rt_init 2 8 8" } },
        { 4, 0, 0, 1080, nullptr, 1, 1, "corvane: dynamic resolution on: 1x..4x (240..960 lines)\n",
            { "classic_init 1 4 4", "rt_init 1 4 4" } },
        { 8, 240, 0, 1080, nullptr, 1, 1, "corvane: dynamic resolution on: 1x..8x (240..1920 lines)\n",
            { "classic_init 1 8 8", "rt_init 1 8 8" } },
        // Forced at 2 on an inert range: on, both controllers forced, the renderer stepped.
        { 8, -1, 0, 2160, "2", 1, 8, "corvane: dynamic resolution inert (floor = ceiling): 8x..8x (1920..1920 lines)\n",
            { "classic_init 8 8 8", "rt_init 8 8 8", "classic_force 2", "rt_force 2", "step 8" } },
        { 8, 720, 0, 1080, "5", 1, 3, "corvane: dynamic resolution on: 3x..8x (720..1920 lines)\n",
            { "classic_init 3 8 8", "rt_init 3 8 8", "classic_force 5", "rt_force 5", "step 5" } },
    };
    for (const auto& c : cases) {
        // The call list is compared whole and setup() does not clear it, so each case needs fresh
        // fakes.
        dynres_fakes_install();
        g_dynres_fakes.ceiling = c.ceiling;
        g_dynres_fakes.display_lines = c.display;
        g_video_dynres_min = c.minimum;
        g_video_internal_res = c.internal_res;
        if (c.force)
            setenv("PSX_DYNRES_FORCE", c.force, 1);
        else
            unsetenv("PSX_DYNRES_FORCE");
        SCOPED_TRACE(std::to_string(c.minimum) + " lines at " + std::to_string(c.ceiling) + "x");
        EXPECT_EQ(setup(), c.line);
        EXPECT_EQ(g_dynres.enabled, c.enabled);
        EXPECT_EQ(g_dynres.classic.floor, c.floor);
        EXPECT_EQ(g_dynres.rt.ceiling, c.ceiling);
        EXPECT_EQ(g_dynres_fakes.calls, c.calls);
    }
}

TEST_F(DynresHostTest, OffWithoutOpenGLOrAFixedScale)
{
    g_dynres_fakes.ceiling = 1;
    EXPECT_EQ(setup(), "corvane: dynamic resolution off: the internal scale is fixed here (1x, the high-resolution "
                       "window, or dual raster)\n");
    g_video_dynres = 0; // not asked for: nothing said
    EXPECT_EQ(setup(), "");
    g_video_dynres_env = 1; // the environment's request wins
    EXPECT_NE(setup(), "");
    // Back to no override by hand, because TearDown does not restore this variable.
    g_video_dynres_env = -1;
    g_dynres_fakes.ceiling = 8;
    g_dynres_fakes.gl_active = 0;
    EXPECT_EQ(setup(), "");
    EXPECT_EQ(g_dynres.enabled, 0);
    EXPECT_STREQ(g_dynres.hold_text, "");
    // Nothing in this test clears the list, so this covers all four set-ups: none of them
    // initialised a controller.
    EXPECT_TRUE(g_dynres_fakes.calls.empty());
    EXPECT_EQ(psx_dynres_force(3), -1);
}

TEST_F(DynresHostTest, StepsAccountTheirCostAndRefusalsChangeNothing)
{
    const auto trace = dir.path() / "trace.csv";
    // Must precede setup(), which opens the trace file. The header is then read back while the
    // trace is still open, so it has to reach the disk at once.
    setenv("PSX_DYNRES_TRACE", trace.c_str(), 1);
    setup();
    EXPECT_EQ(read_file_text(trace), "t_s,level,load,late,vblank_hz,decision\n");
    g_dynres_fakes.calls.clear();
    dynres_apply_level(8); // already there
    EXPECT_TRUE(g_dynres_fakes.calls.empty());
    // One tick is a microsecond here: 2500 ticks are reported to the classic controller as 2500 us
    // and kept as 2.5 ms.
    g_dynres_fakes.step_ticks = 2500; // 2.5 ms
    dynres_apply_level(5);
    EXPECT_EQ(g_dynres_fakes.calls, (std::vector<std::string> { "step 5", "classic_step_cost_us 2500" }));
    EXPECT_EQ(g_dynres.step_from, 8);
    EXPECT_EQ(g_dynres.step_to, 5);
    EXPECT_DOUBLE_EQ(g_dynres.step_ms, 2.5);
    EXPECT_EQ(g_dynres.step_pending, 1);
    EXPECT_EQ(g_dynres.step_cost_total, 2500u);
    // Cleared by hand so that the refused step below would show if it marked itself pending; the
    // cost total and the level must stay at 2500 and 5 too.
    g_dynres.step_pending = 0;
    g_dynres_fakes.step_answer = 0;
    dynres_apply_level(4);
    EXPECT_EQ(g_dynres.step_pending, 0);
    EXPECT_EQ(g_dynres.step_cost_total, 2500u);
    EXPECT_EQ(g_dynres_fakes.stats.level, 5);
    // Forcing below the floor gives the floor; 0 releases and answers the current level.
    g_dynres_fakes.step_answer = 1;
    EXPECT_EQ(psx_dynres_force(2), 3);
    EXPECT_EQ(g_dynres.classic.forced, 3);
    EXPECT_EQ(g_dynres_fakes.stats.level, 3);
    // Releasing does not move the renderer: it stays at 3 until a controller decides otherwise.
    EXPECT_EQ(psx_dynres_force(0), 3);
    EXPECT_EQ(g_dynres.classic.forced, 0);
    int en = -1, level = -1, floor = -1, ceiling = -1;
    psx_dynres_summary(&en, &level, &floor, &ceiling);
    EXPECT_EQ(en, 1);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(floor, 3);
    EXPECT_EQ(ceiling, 8);
    // Each output pointer may be null; the call only has to return.
    psx_dynres_summary(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(DynresHostTest, StatusJsonInBothModesAndOff)
{
    setup();
    // Indexed by level. Values print with one decimal, so 1.54 becomes 1.5 and 0.25, an exact tie,
    // goes to the even digit as 0.2. Levels with no block are left out.
    g_dynres_fakes.up_blocked[4] = 1.54;
    g_dynres_fakes.up_blocked[6] = 0.25;
    g_dynres.hold_text = "boot";
    std::string py = status_as_python("classic.json");
    EXPECT_NE(py.find("\"enabled\": 1, \"requested\": 1, \"ceiling\": 8, \"floor\": 3, \"level\": 8, \"internal_lines\": 1920"),
        std::string::npos)
        << py;
    EXPECT_NE(py.find("\"hold\": \"boot\""), std::string::npos) << py;
    EXPECT_NE(py.find("\"last_reason\": \"start\""), std::string::npos) << py;
    EXPECT_NE(py.find("\"up_blocked\": {\"4\": 1.5, \"6\": 0.2}"), std::string::npos) << py;
    EXPECT_EQ(py.find("\"mode\""), std::string::npos) << py;

    // Switches the report alone: the render-thread controller was already initialised by setup()
    // above.
    g_dynres.rt_mode = 1;
    g_dynres_fakes.rt_costs[0] = 77;
    py = status_as_python("rt.json");
    // Position 0 makes "mode" the first member, just as the closing brackets below make
    // "descent_armed" the last.
    EXPECT_EQ(py.find("[{\"mode\": \"render_thread\", \"enabled\": 1"), 0u) << py;
    EXPECT_NE(py.find("\"budget\": 0.85"), std::string::npos) << py;
    EXPECT_NE(py.find("\"frames_measured\": 77"), std::string::npos) << py;
    EXPECT_NE(py.find("\"descent_armed\": 1}]"), std::string::npos) << py; // a fresh controller is armed

    // Off: the renderer's level and ceiling, floor 0, nothing blocked.
    g_dynres_fakes.gl_active = 0;
    setup();
    py = status_as_python("off.json");
    EXPECT_NE(py.find("\"enabled\": 0, \"requested\": 1, \"ceiling\": 8, \"floor\": 0, \"level\": 8"), std::string::npos)
        << py;
    // The fakes still hold the blocks for levels 4 and 6, so the empty object comes from being
    // off.
    EXPECT_NE(py.find("\"up_blocked\": {}"), std::string::npos) << py;
}

} // namespace
