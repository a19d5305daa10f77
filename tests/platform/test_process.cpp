// Child processes: exit status and the two streams kept apart or merged, a program that
// cannot start, and the time limit ending the whole process group at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/plat_process.h"

namespace {

struct Out {
    std::string s[3];
    static void fn(void* ctx, int stream, const char* d, size_t n) { static_cast<Out*>(ctx)->s[stream].append(d, n); }
};

TEST(PlatProcess, StatusAndStreams)
{
    for (int merge : {0, 1}) {
        Out o;
        PlatProcessResult r;
        std::string err;
        ASSERT_EQ(plat_process_run({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, 10000, merge, Out::fn, &o, &r, &err),
                  1);
        EXPECT_EQ(r.exit_status, 3);
        EXPECT_EQ(r.timed_out, 0);
        if (merge) {
            EXPECT_EQ(o.s[1].size(), 8u);
            EXPECT_EQ(o.s[2], "");
        } else {
            EXPECT_EQ(o.s[1], "out\n");
            EXPECT_EQ(o.s[2], "err\n");
        }
    }
}

TEST(PlatProcess, MissingProgramIsNotStarted)
{
    PlatProcessResult r;
    std::string err;
    EXPECT_EQ(plat_process_run({"/nonexistent/tool"}, 1000, 1, nullptr, nullptr, &r, &err), 0);
    EXPECT_NE(err.find("/nonexistent/tool"), std::string::npos);
    EXPECT_EQ(plat_process_run({}, 1000, 1, nullptr, nullptr, &r, &err), 0);
}

// The shell's background child keeps the pipe open; the limit must end both.
TEST(PlatProcess, TimeLimitKillsTheGroup)
{
    PlatProcessResult r;
    std::string err;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(plat_process_run({"/bin/sh", "-c", "sleep 30 & sleep 30"}, 300, 1, nullptr, nullptr, &r, &err), 1);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_EQ(r.timed_out, 1);
    EXPECT_EQ(r.exit_status, -1);
    EXPECT_LT(ms.count(), 5000);
}

} // namespace
