// The rollback primitives against rb_prims_model.py, a model written from their definitions:
// random operation streams (100,000 operations per record, ticks from 0 and from near the
// 32-bit wrap) run through the library, and the model replays every answer and the final record
// state. The snapshot ring's streams (depths 1, 40 and 512) also check, in process, that peek
// hands out the stored pointer; its leaks and double frees are the sanitizers' (and valgrind's,
// through rb_ring_driver).
#include "tests/netplay/lib/rb_streams.h"

#include "tests/support/files.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr int k_ops = 100000;
constexpr uint32_t k_near_wrap = 0xFFFFFFFFu - 30000u;

// Writes the stream to a file and replays it through the model.
void check_stream(const std::string& name, const std::function<bool(FILE*)>& write)
{
    SCOPED_TRACE(name);
    ScratchDir dir;
    const std::string path = (dir / (name + ".txt")).string();
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const bool ok = write(f);
    std::fclose(f);
    EXPECT_TRUE(ok);
    const ProcessRun r =
        run_process({"python3", CORVANE_SOURCE_DIR "/tests/netplay/lib/rb_prims_model.py", path}, 240000);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(RbPrimsModel, FrameDigestWindowAgreesWithTheModel)
{
    for (uint32_t base : {0u, k_near_wrap})
        check_stream("window_" + std::to_string(base),
                     [&](FILE* f) { return rb_stream_window(f, 11 + base, base, k_ops); });
}

TEST(RbPrimsModel, InputHistoryAgreesWithTheModel)
{
    for (uint32_t base : {0u, k_near_wrap})
        check_stream("history_" + std::to_string(base),
                     [&](FILE* f) { return rb_stream_history(f, 23 + base, base, k_ops); });
}

TEST(RbPrimsModel, ContractRulesAndPolicyHooksAgreeWithTheModel)
{
    check_stream("contract", [](FILE* f) { return rb_stream_contract(f, 37, k_ops); });
}

TEST(RbPrimsModel, EpisodeObjectAndQuorumAgreeWithTheModel)
{
    for (uint32_t base : {0u, k_near_wrap})
        check_stream("rollback_" + std::to_string(base),
                     [&](FILE* f) { return rb_stream_rollback(f, 41 + base, base, k_ops); });
}

TEST(RbPrimsModel, SnapshotRingAgreesWithTheModelAtEveryDepth)
{
    for (uint32_t depth : {1u, 40u, 512u})
        for (uint32_t base : {0u, 0xFFFFFFFFu - 2000u})
            check_stream("ring_" + std::to_string(depth) + "_" + std::to_string(base),
                         [&](FILE* f) { return rb_stream_ring(f, depth * 7 + base, depth, base, 20000); });
}

} // namespace
