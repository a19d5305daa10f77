// Precise slicing end to end: slicepoint starts root counter 2 so that its interrupt falls
// due in the middle of a 256-instruction translated block. Interpreted, the handler sees EPC
// at the instruction the cycle arithmetic gives; translated with slicing it sees the same,
// delivered inside one slice; translated without slicing the interrupt waits for the
// block's end.
#include <cstdlib>
#include <sstream>
#include <string>

#include "runtime/dispatch/precise_slice.h"
#include "tests/support/guest_runner.h"

namespace guest_slicepoint {
extern const PsxGameTables k_psx_game_tables;
}

namespace {

struct Seen {
    u32 epc_offset = 0, additions = 0;
};

class SliceGuest : public DispatchTest {
protected:
    Seen run_mode(bool translated, bool slicing)
    {
        setenv("PSX_FORCE_INTERP", translated ? "0" : "1", 1);
        TearDown();
        SetUp();
        run = GuestRun{};
        g_psx_precise_slice = slicing;
        const GuestRun& r = run_guest("slicepoint", translated ? &guest_slicepoint::k_psx_game_tables : nullptr);
        g_psx_precise_slice = 0;
        unsetenv("PSX_FORCE_INTERP");
        EXPECT_TRUE(r.exited);
        Seen s;
        std::istringstream lines(r.out);
        lines >> std::hex >> s.epc_offset >> s.additions;
        return s;
    }
};

TEST_F(SliceGuest, InterruptInsideABlockIsTakenAtItsInstruction)
{
    const Seen interpreted = run_mode(false, false);
    ASSERT_GT(interpreted.epc_offset, 0u);
    ASSERT_LT(interpreted.epc_offset, 256u * 4) << "due inside the block";
    EXPECT_EQ(interpreted.additions * 4, interpreted.epc_offset);

    const u64 fired = g_slice_fired, taken = g_slice_irq_taken;
    const Seen sliced = run_mode(true, true);
    EXPECT_EQ(sliced.epc_offset, interpreted.epc_offset);
    EXPECT_EQ(sliced.additions, interpreted.additions);
    EXPECT_GE(g_slice_fired - fired, 1u);
    EXPECT_EQ(g_slice_irq_taken - taken, 1u) << "one delivery, inside a slice";

    const Seen whole = run_mode(true, false);
    EXPECT_EQ(whole.epc_offset, 256u * 4 + 8) << "at the block's end";
    EXPECT_EQ(whole.additions, 256u);
}

} // namespace
