// The frame diagnostics' switches, each read once per process (so each case runs in a child):
// the runtime performance interval and bench window with their refusals, and the frame
// report's first line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "host/frame/frame_internal.h"
#include "host/host_shell.h"
#include "runtime/core/util/psx_switches.h"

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
    EXPECT_EXIT(
        {
            dup2(2, 1); // the lines go to standard output; the death test reads standard error
            first_frame({{"PSX_RUNTIME_PERF_DIAG", "1"}, {"PSX_BENCH_WINDOW", "3:9"}, {"PSX_FRAME_REPORT_MS", "250"}});
        },
        ::testing::ExitedWithCode(0),
        "corvane: frame report every 250 ms\ncorvane: runtime perf diagnostics enabled: interval=5000 ms, "
        "bench=3:9\n");
}

} // namespace
