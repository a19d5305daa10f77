// Running another program from a test (see process_run.h).
#include "tests/support/process_run.h"

#include <gtest/gtest.h>

#include "platform/plat_process.h"

// Runs a child through plat_process_run, whose callback appends stream 1 to out and other streams
// to err, then copies the result fields. A failed run or a timeout marks the test as failed, but
// the function still returns what was gathered.
ProcessRun run_process(const std::vector<std::string>& argv, unsigned timeout_ms)
{
    ProcessRun r;
    PlatProcessResult res { -1, 0, 0, 0.0 };
    std::string error;
    auto collect = [](void* ctx, int stream, const char* data, size_t n) {
        ProcessRun* run = static_cast<ProcessRun*>(ctx);
        (stream == 1 ? run->out : run->err).append(data, n);
    };
    EXPECT_EQ(plat_process_run(argv, timeout_ms, 0, collect, &r, &res, &error), 1) << error;
    EXPECT_FALSE(res.timed_out) << argv[0];
    r.status = res.exit_status;
    r.signal = res.term_signal;
    r.cpu_seconds = res.cpu_seconds;
    return r;
}
