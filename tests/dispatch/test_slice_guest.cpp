// Precise slicing end to end: slicepoint starts root counter 2 so that its interrupt falls
// due in the middle of a 256-instruction translated block. With slicing the handler sees EPC
// at the instruction the cycle arithmetic gives: the same as when every block is
// interpreted instruction by instruction (PSX_PRECISE_ALWAYS), delivered once inside the
// slice; without slicing the interrupt waits for the block's end.
#include <cstdlib>
#include <sstream>
#include <string>

#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/precise_slice.h"
#include "tests/support/guest_runner.h"

namespace guest_slicepoint {
extern const PsxGameTables k_psx_game_tables;
}

namespace {

struct Seen {
    u32 epc_offset = 0, additions = 0;
    u64 slices = 0, deliveries = 0;
};

class SliceGuest : public DispatchTest {
protected:
    Seen run_mode(bool slicing, bool always)
    {
        if (always)
            setenv("PSX_PRECISE_ALWAYS", "1", 1);
        else
            unsetenv("PSX_PRECISE_ALWAYS");
        psx_switches_reset_for_tests();
        psx_precise_slice_reset_for_tests();
        TearDown();
        SetUp();
        run = GuestRun{};
        g_psx_precise_slice = slicing;
        const u64 fired = g_slice_fired, taken = g_slice_irq_taken;
        const GuestRun& r = run_guest_from_run_loop("slicepoint", &guest_slicepoint::k_psx_game_tables);
        g_psx_precise_slice = 0;
        unsetenv("PSX_PRECISE_ALWAYS");
        psx_switches_reset_for_tests();
        psx_precise_slice_reset_for_tests();
        EXPECT_TRUE(r.exited) << r.out;
        Seen s;
        std::istringstream lines(r.out);
        lines >> std::hex >> s.epc_offset >> s.additions;
        s.slices = g_slice_fired - fired;
        s.deliveries = g_slice_irq_taken - taken;
        return s;
    }
};

TEST_F(SliceGuest, InterruptInsideABlockIsTakenAtItsInstruction)
{
    const Seen stepped = run_mode(true, true);
    ASSERT_GT(stepped.epc_offset, 0u);
    ASSERT_LT(stepped.epc_offset, 256u * 4) << "due inside the block";
    EXPECT_EQ(stepped.additions * 4, stepped.epc_offset);

    const Seen sliced = run_mode(true, false);
    EXPECT_EQ(sliced.epc_offset, stepped.epc_offset);
    EXPECT_EQ(sliced.additions, stepped.additions);
    EXPECT_GE(sliced.slices, 1u);
    EXPECT_LT(sliced.slices, stepped.slices) << "only the blocks near the event";
    EXPECT_EQ(sliced.deliveries, 1u) << "the one interrupt before the block's end, inside a slice";

    const Seen whole = run_mode(false, false);
    EXPECT_EQ(whole.epc_offset, 256u * 4 + 8) << "at the block's end";
    EXPECT_EQ(whole.additions, 256u);
    EXPECT_EQ(whole.slices, 0u);
}

} // namespace
