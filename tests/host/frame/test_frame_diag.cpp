// The frame diagnostics' switches, each read once per process (so each case runs in a child):
// the runtime performance interval and bench window with their refusals, the frame report's
// first line, and the figures the report, the cadence line and the bench line take from the
// changed-RAM interpreter, the SPU, OpenGL's uploads, frame generation and a render thread
// (run with fake callbacks).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include <unistd.h>

#include "host/frame/frame_internal.h"
#include "host/host_shell.h"
#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_internal.h"
#include "render/pipeline/render_thread.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/media/spu/audio_trace.h"
#include "tests/support/files.h"

namespace {

struct Env {
    const char* name;
    const char* value;
};

// In a child: sets the environment, runs the diagnostics' first frame, prints the interval on
// standard error and exits 0.
[[noreturn]] void first_frame(std::initializer_list<Env> env)
{
    for (const Env& e : env)
        setenv(e.name, e.value, 1);
    psx_switches_reset_for_tests();
    frame_diag_begin();
    frame_diag_end();
    std::fflush(stdout);
    std::fprintf(stderr, "\ninterval=%u enabled=%d\n", g_runtime_perf.interval_ms, g_runtime_perf.enabled);
    std::exit(0);
}

TEST(FrameDiag, RuntimePerfSwitchValues)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process of its own, not a fork of this one
    struct Case {
        const char* ms;
        const char* bench;
        const char* stderr_regex;
    } cases[] = {
        {"12x", "", "ignoring invalid PSX_RUNTIME_PERF_DIAG_MS='12x'\n.*interval=5000 enabled=1"},
        {"100", "", "\ninterval=250 enabled=1"},
        {"9999999", "", "\ninterval=600000 enabled=1"},
        {"1000", "5:5", "ignoring invalid PSX_BENCH_WINDOW='5:5' \\(expected start:end, start >= 1, end > start\\)"},
        {"1000", "0:9", "ignoring invalid PSX_BENCH_WINDOW='0:9'"},
        {"1000", "3:9", "\ninterval=1000 enabled=1"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(first_frame({{"PSX_RUNTIME_PERF_DIAG", "1"}, {"PSX_RUNTIME_PERF_DIAG_MS", c.ms},
                                 {"PSX_BENCH_WINDOW", c.bench}}),
                    ::testing::ExitedWithCode(0), c.stderr_regex)
            << c.ms << " " << c.bench;
    }
    EXPECT_EXIT(first_frame({{"PSX_RUNTIME_PERF_DIAG", "0"}, {"PSX_RUNTIME_PERF_DIAG_MS", "12x"}}),
                ::testing::ExitedWithCode(0), "\ninterval=5000 enabled=0")
        << "off: the interval is not even read";
}

TEST(FrameDiag, EnabledLineAndFrameReportLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process of its own, not a fork of this one
    EXPECT_EXIT(
        {
            dup2(2, 1); // the lines go to standard output; the death test reads standard error
            first_frame({{"PSX_RUNTIME_PERF_DIAG", "1"}, {"PSX_BENCH_WINDOW", "3:9"}, {"PSX_FRAME_REPORT_MS", "250"}});
        },
        ::testing::ExitedWithCode(0),
        "corvane: frame report every 250 ms\ncorvane: runtime perf diagnostics enabled: interval=5000 ms, "
        "bench=3:9\n");
}

int context_always(void*, int) { return 1; }
void slow_command(void*, const RtRecord*, const void*) { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

// The diagnostics over two intervals: the counters grow by known amounts between the first
// frame and the report, a render thread with one frame allowed ahead takes 60 ms per frame of
// three, and the bench window spans frames 1 to 2. Prints the lines the diagnostics wrote.
void two_intervals(void)
{
    setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
    setenv("PSX_RUNTIME_PERF_DIAG_MS", "250", 1);
    setenv("PSX_FRAME_REPORT_MS", "250", 1);
    setenv("PSX_BENCH_WINDOW", "1:2", 1);
    psx_switches_reset_for_tests();
    s_frame_count = 0;
    frame_diag_begin();
    frame_diag_end();
    s_frame_count = 1;
    frame_diag_end(); // the bench window opens
    g_dirty_ram_insns_run += 3000000;
    g_dirty_window_dispatches += 1000000;
    std::vector<s16> pcm(2 * 6000);
    audio_trace_pcm(AUDIO_TAP_SPU_OUT, pcm.data(), 6000);
    const u64 uploads[6] = {10, 20, 2000000, 4000000, 6000000, 8000000};
    for (int i = 0; i < 6; i++)
        s_rt_up_diag[i] += uploads[i];
    s_fg_generated += 300;
    s_fg_real_presents += 100;
    s_frame_count = 2;
    frame_diag_end(); // and closes
    RtConfig cfg{RT_MIN_RING_BYTES, 1, slow_command, context_always, nullptr, nullptr};
    if (rt_start(&cfg) != 1)
        std::_Exit(3);
    for (int f = 0; f < 3; f++) {
        rt_cmd_begin(7, 0, 4);
        rt_cmd_commit();
        rt_frame_end();
    }
    rt_drain();
    rt_stop();
    s_frame_count = 62;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    frame_diag_begin();
    std::fflush(stdout);
}

double field(const std::string& text, const std::string& pattern)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern)))
        return -1;
    return std::stod(m[1].str());
}

TEST(FrameDiag, ReportCadenceAndBenchFigures)
{
    // A process of its own, not a fork of this one: the switches are read once per process. Its
    // file goes in the process's scratch folder, which the re-executed child shares.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path lines = std::filesystem::path(testing::TempDir()) / "frame_diag_lines.txt";
    EXPECT_EXIT(
        {
            if (!std::freopen(lines.c_str(), "w", stdout))
                std::exit(2);
            two_intervals();
            std::fflush(stdout);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string out = read_file_text(lines);
    // The bench line: the growth of the changed-RAM counters over its window, exactly.
    EXPECT_NE(out.find(" dirty_insns=+3000000 dirty_dispatches=+1000000 overlay_native=+0 "), std::string::npos) << out;
    // Counters whose owners this build lacks stay at 0.
    EXPECT_NE(out.find("; overlay native=+0 interp=+0 hot_native_owner=0x00000000/activations>=+0 shadow=+0 div=+0 "
                       "first_div=0x00000000 loads=+0 revalidations=+0 load_wall=0.0 ms max=0.0 last=0.0 ms; capture "
                       "triggers=+0 overlays=+0 last_dispatch_delta=0\n"),
              std::string::npos)
        << out;
    // The cadence line's rates share one elapsed time, so their ratios are the counts'.
    const double insn = field(out, R"(dirty=([0-9.]+) insn/s)"), dispatch = field(out, R"(insn/s ([0-9.]+) dispatch/s)");
    const double guest = field(out, R"(guest=([0-9.]+) Hz)"), spu = field(out, R"(spu=([0-9.]+) Hz)");
    const double calls = field(out, R"(GL upload=([0-9.]+) calls/s)"), rects = field(out, R"(calls/s ([0-9.]+) rect/s)");
    const double mpix = field(out, R"(rect/s ([0-9.]+) Mpix/s)"), cpu_ms = field(out, R"(cpu=([0-9.]+) tex)");
    const double tex_ms = field(out, R"(tex=([0-9.]+) draw)"), draw_ms = field(out, R"(draw=([0-9.]+) ms/s)");
    ASSERT_GT(dispatch, 0) << out;
    EXPECT_NEAR(insn / dispatch, 3.0, 0.01) << out;
    EXPECT_NEAR(spu / dispatch, 0.006, 0.0001) << out;
    EXPECT_NEAR(guest / spu, 62.0 / 6000, 0.001) << out;
    ASSERT_GT(calls, 0) << out;
    EXPECT_NEAR(rects / calls, 2.0, 0.05) << out;
    EXPECT_NEAR(mpix / calls, 0.2, 0.01) << out;
    EXPECT_NEAR(cpu_ms / calls, 0.4, 0.01) << out;
    EXPECT_NEAR(tex_ms / cpu_ms, 1.5, 0.02) << out;
    EXPECT_NEAR(draw_ms / cpu_ms, 2.0, 0.02) << out;
    // The frame report: generated frames against guest frames, every frame real without frame
    // generation, and the render thread's busy time and the waits it caused over the interval.
    const double elapsed = field(out, R"(frames=62 elapsed_ms=([0-9]+))"), fps = field(out, R"( fps=([0-9.]+) avg)");
    const double gen = field(out, R"(gen_fps=([0-9.]+))"), real = field(out, R"(real_fps=([0-9.]+))");
    const double emu = field(out, R"(emu_busy=([0-9.]+)%)"), render = field(out, R"(render_busy=([0-9.]+)%)");
    ASSERT_GT(elapsed, 300) << out;
    EXPECT_NEAR(gen / fps, 300.0 / 62, 0.1) << out;
    EXPECT_EQ(real, fps) << out;
    EXPECT_GE(render * elapsed / 100, 150) << "three 60 ms frames on the render thread\n" << out;
    EXPECT_LE(render * elapsed / 100, elapsed) << out;
    EXPECT_GE((100 - emu) * elapsed / 100, 80) << "two frames waited for\n" << out;
}

} // namespace
