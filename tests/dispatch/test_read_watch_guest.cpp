// The RAM read watch sees a running program's word loads, translated and interpreted: every
// fast load path leaves RAM to the bus while the watch is on.
#include <algorithm>
#include <vector>

#include "debug/debug_server.h"
#include "debug/debug_trace_state.h"
#include "host/host_shell.h"
#include "tests/support/guest_runner.h"

namespace {

using ReadWatchGuest = GuestBothWays<DispatchTest>;

TEST_P(ReadWatchGuest, RecordsTheProgramsWordLoadsOfTheArmedFrame)
{
    std::vector<DebugReadRecord> records(k_debug_read_watch_records);
    DebugReadWatch& w = g_debug_read_watch;
    w = DebugReadWatch{ records.data(), 0, 0, 0x1000, 0x200000, s64(s_frame_count) };
    g_ram_read_watch_active = 1;
    const GuestRun& r = run_both_ways("recursion", &guest_recursion::k_psx_game_tables);
    g_ram_read_watch_active = 0;
    const DebugReadWatch seen = w;
    w = DebugReadWatch{ nullptr, 0, 0, 0, 0, -1 };
    expect_guest_output(r, "recursion", true);
    // The deep call chain reloads its return addresses from the stack high in RAM.
    ASSERT_GT(seen.count, 1000u);
    const auto stack = std::count_if(records.begin(), records.begin() + seen.count,
                                     [](const DebugReadRecord& rec) { return rec.kind == 4 && rec.address >= 0x100000; });
    EXPECT_GT(stack, 100);
}

TEST_P(ReadWatchGuest, NothingIsRecordedWhileTheWatchIsOff)
{
    std::vector<DebugReadRecord> records(k_debug_read_watch_records);
    DebugReadWatch& w = g_debug_read_watch;
    w = DebugReadWatch{ records.data(), 0, 0, 0x1000, 0x200000, s64(s_frame_count) };
    const GuestRun& r = run_both_ways("recursion", &guest_recursion::k_psx_game_tables);
    const DebugReadWatch seen = w;
    w = DebugReadWatch{ nullptr, 0, 0, 0, 0, -1 };
    expect_guest_output(r, "recursion", true);
    EXPECT_EQ(seen.count + seen.overflow, 0u);
}

INSTANTIATE_TEST_SUITE_P(BothWays, ReadWatchGuest, ::testing::Bool(), guest_way_name);

} // namespace
