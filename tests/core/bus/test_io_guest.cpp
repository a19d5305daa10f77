// Expansion region 2 seen by a guest program, translated and interpreted: nothing answers
// there, so reads of every width give all ones and writes change nothing.
#include "tests/support/guest_runner.h"

namespace {

using IoGuest = GuestBothWays<DispatchTest>;

TEST_P(IoGuest, ExpansionRegionTwoReadsAllOnes)
{
    const GuestRun& r = run_both_ways("io_exp2", &guest_io_exp2::k_psx_game_tables);
    EXPECT_EQ(r.out,
              "word ffffffff\n"
              "word last ffffffff\n"
              "word kseg1 ffffffff\n"
              "half 0000ffff\n"
              "byte 000000ff\n"
              "byte after writes 000000ff\n"
              "word after writes ffffffff\n");
}

INSTANTIATE_TEST_SUITE_P(BothWays, IoGuest, ::testing::Bool(), guest_way_name);

} // namespace
