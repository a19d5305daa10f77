// A root counter reset at its target seen by a guest program, translated and interpreted:
// it shows 0 up to and including the target, the reached flag appears with the target, and
// the target interrupt comes with the target showing, one period (target + 1 ticks) apart.
#include "tests/support/guest_runner.h"

namespace {

using TimerGuest = GuestBothWays<DispatchTest>;

TEST_P(TimerGuest, ResetAtTargetCountsUpToTheTarget)
{
    const GuestRun& r = run_both_ways("timer_target", &guest_timer_target::k_psx_game_tables);
    EXPECT_EQ(r.out,
              "values 12301230\n" // target 3: 0, 1, 2, 3, 0, ...
              "reached before 00000000\n"
              "reached at target 00000001\n"
              "reached again 00000000\n"
              "irq at 00000003\n"
              "irq period 00000004\n"
              "irq at 00000003\n");
}

INSTANTIATE_TEST_SUITE_P(BothWays, TimerGuest, ::testing::Bool(), guest_way_name);

} // namespace
