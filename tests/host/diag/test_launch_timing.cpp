// Launch timing: nesting per thread, the ring's wrap and snapshot, label cuts, records in
// the order scopes ended, stage names; and the host frame's end stamp.
#include "host/diag/host_launch_timing.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/host_shell.h"

namespace {

// Copies the process-wide ring, oldest record first. The room for 300 is more than the 256 the
// ring holds, so the copy is never cut short, and the result is trimmed to what was returned.
std::vector<HostLaunchTimingRecord> snapshot(u64* total = nullptr, u64* first = nullptr)
{
    std::vector<HostLaunchTimingRecord> out(300);
    out.resize(size_t(host_launch_timing_snapshot(out.data(), 300, total, first)));
    return out;
}

} // namespace

// Scope ids follow the order of opening: outer 1, inner 2, the thread's 3. Records follow the
// order of ending: the thread's, inner, outer. A parent is the enclosing scope on the same thread
// and the same ring.
TEST(LaunchTiming, NestingPerThreadAndEndOrder)
{
    // Local rings start their numbering afresh and leave the process-wide ring untouched, which
    // the next test expects to be empty.
    CorvaneV4::HostLaunchTimingRing ring, other_ring;
    u64 outer_id = 0;
    {
        CorvaneV4::HostLaunchTimingScope outer(HOST_LAUNCH_COMMIT, "pkg", "feat", &ring);
        {
            CorvaneV4::HostLaunchTimingScope inner(HOST_LAUNCH_DISC_HASH, nullptr, nullptr, &ring);
            inner.ok = 1;
            // The join inside the statement ends the thread's scope while inner is still open,
            // which fixes its place as the first record.
            std::thread([&] { CorvaneV4::HostLaunchTimingScope other(HOST_LAUNCH_RESOLVE, "t", "t", &ring); }).join();
        }
        // A scope on another ring is no parent.
        CorvaneV4::HostLaunchTimingScope elsewhere(HOST_LAUNCH_SAVE_STATE, "x", "y", &other_ring);
        outer_id = 1;
    }
    ASSERT_EQ(ring.completed, 3u);
    const HostLaunchTimingRecord& other = ring.records[0];
    const HostLaunchTimingRecord& inner = ring.records[1];
    const HostLaunchTimingRecord& outer = ring.records[2];
    EXPECT_EQ(other.seq, 1u);
    EXPECT_EQ(other.scope_id, 3u);
    EXPECT_EQ(other.parent_id, 0u) << "another thread";
    EXPECT_EQ(inner.seq, 2u);
    EXPECT_EQ(inner.scope_id, 2u);
    EXPECT_EQ(inner.parent_id, outer_id);
    EXPECT_EQ(inner.ok, 1u);
    EXPECT_EQ(inner.stage, u32(HOST_LAUNCH_DISC_HASH));
    EXPECT_STREQ(inner.package, "");
    EXPECT_EQ(outer.seq, 3u) << "seq numbers in the order scopes ended";
    EXPECT_EQ(outer.scope_id, 1u);
    EXPECT_EQ(outer.parent_id, 0u);
    EXPECT_EQ(outer.ok, 0u);
    EXPECT_STREQ(outer.package, "pkg");
    EXPECT_STREQ(outer.feature, "feat");
    // Inner lies wholly within outer, so outer starts no later and lasts at least as long.
    EXPECT_GE(outer.duration_us, inner.duration_us);
    EXPECT_LE(outer.start_us, inner.start_us);

    ASSERT_EQ(other_ring.completed, 1u);
    EXPECT_EQ(other_ring.records[0].parent_id, 0u);
    EXPECT_EQ(other_ring.records[0].stage, u32(HOST_LAUNCH_SAVE_STATE));
}

TEST(LaunchTiming, WrapLabelsAndNames)
{
    // A label holds 63 characters and its terminator: 63 fit whole, while 64 lose the last one and
    // set the truncation mark.
    const std::string l63(63, 'a'), l64(64, 'b');
    {
        CorvaneV4::HostLaunchTimingScope s(HOST_LAUNCH_COMMIT, l63.c_str(), nullptr);
    }
    {
        CorvaneV4::HostLaunchTimingScope s(HOST_LAUNCH_COMMIT, "p", l64.c_str());
    }
    std::vector<HostLaunchTimingRecord> r = snapshot();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(std::string(r[0].package), l63);
    EXPECT_EQ(r[0].labels_truncated, 0u);
    EXPECT_EQ(std::string(r[1].feature), l64.substr(0, 63));
    EXPECT_EQ(r[1].labels_truncated, 1u);

    // With the two records above this makes 257, one more than the ring holds. The first index
    // still held is 1, counted from zero, and its seq, counted from one, is 2.
    for (int i = 0; i < 255; i++)
        CorvaneV4::HostLaunchTimingScope s(HostLaunchStage(i % 16), nullptr, nullptr);
    u64 total = 0, first = 99;
    r = snapshot(&total, &first);
    EXPECT_EQ(total, 257u);
    EXPECT_EQ(first, 1u);
    ASSERT_EQ(r.size(), 256u);
    EXPECT_EQ(r.front().seq, 2u) << "the 257th record overwrote the first";
    EXPECT_EQ(r.back().seq, 257u);
    // With less room than records, the newest are handed out, still oldest first: 255, 256, 257.
    HostLaunchTimingRecord few[3];
    EXPECT_EQ(host_launch_timing_snapshot(few, 3, nullptr, nullptr), 3);
    EXPECT_EQ(few[0].seq, 255u);
    EXPECT_EQ(host_launch_timing_snapshot(nullptr, 3, &total, nullptr), 0);

    EXPECT_STREQ(host_launch_timing_stage_name(0), "provider_commit");
    EXPECT_STREQ(host_launch_timing_stage_name(15), "provider_netplay_commit");
    EXPECT_STREQ(host_launch_timing_stage_name(16), "unknown");
}

TEST(LaunchTiming, FrameEndStampOnlyWhileDiagnosticsAreOn)
{
    g_runtime_perf = {};
    {
        // The stamp is set when the scope ends, so the inner braces are needed to finish the frame
        // before the check.
        RuntimePerfFrameScope frame;
    }
    EXPECT_EQ(g_runtime_perf.last_frame_end, 0u);
    g_runtime_perf.enabled = 1;
    {
        RuntimePerfFrameScope frame;
    }
    EXPECT_NE(g_runtime_perf.last_frame_end, 0u);
    // The settings are global; this leaves diagnostics off for later tests.
    g_runtime_perf = {};
}
