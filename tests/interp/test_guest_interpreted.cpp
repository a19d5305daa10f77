// Every guest test program runs in the interpreter (no translation linked, and the switch
// that forces the interpreter on) and prints what its host build or expected file holds,
// as the translated runs do.
#include <cstdio>
#include <cstdlib>

#include "tests/interp/interp_fixture.h"

namespace {

// Read once at first use, so it is set before any test runs.
const int s_forced = setenv("PSX_FORCE_INTERP", "1", 1);

struct Program {
    const char* name;
    bool plain_c;
};

const Program k_programs[] = {
    {"hello", true},     {"arith", true},   {"recursion", true}, {"jumptable", true},
    {"unaligned", true}, {"memops", false}, {"divzero", false},  {"selfmod", false},
    {"gte_cop2", false},
};

class GuestInterpreted : public InterpTest, public ::testing::WithParamInterface<Program> {};

TEST_P(GuestInterpreted, MatchesTheReference)
{
    ASSERT_EQ(s_forced, 0);
    const Program& p = GetParam();
    const u64 insns0 = g_dirty_ram_insns_run;
    const GuestRun& r = run_guest(p.name, nullptr);
    const std::string want = p.plain_c ? host_output(p.name) : expected_file(p.name);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(r.out, want);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
    EXPECT_GT(g_dirty_ram_insns_run - insns0, u64(r.out.size()));
    EXPECT_EQ(g_dirty_ram_native_handoffs, 0u);
}

INSTANTIATE_TEST_SUITE_P(All, GuestInterpreted, ::testing::ValuesIn(k_programs),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
