// The cycle account by path: a switch charges the cycles since the last one to the path that
// ran them, nested switches put the outer path back, a clock that goes back or is replaced
// charges nothing, and the record taken at the program's entry separates the run from the
// boot; the text both programs print.
#include <string>

#include "runtime/core/cpu/psx_exec_account.h"
#include "tests/support/machine_fixture.h"

namespace {

class ExecAccount : public MachineTest {
protected:
    PsxExecAccount total()
    {
        PsxExecAccount a;
        psx_exec_account_total(&a);
        return a;
    }
};

TEST_F(ExecAccount, SwitchesChargeThePathThatRan)
{
    EXPECT_EQ(total().cycles[PSX_EXEC_NATIVE], 0u) << "the machine reset clears the account";
    psx_cycle_count += 100;
    const u8 outer = psx_exec_enter_game();
    EXPECT_EQ(outer, PSX_EXEC_OTHER);
    psx_cycle_count += 50;
    g_psx_cyc_batch = 10; // batched cycles count as run
    const u8 inner = psx_exec_switch(PSX_EXEC_INTERP);
    EXPECT_EQ(inner, PSX_EXEC_NATIVE);
    psx_cycle_count += 17;
    g_psx_cyc_batch = 0;
    psx_cycle_count += 10;
    psx_exec_switch(inner);
    psx_cycle_count += 3;
    psx_exec_switch(PSX_EXEC_FAST);
    psx_cycle_count += 1000;
    psx_exec_switch(outer);
    const PsxExecAccount a = total();
    EXPECT_EQ(a.cycles[PSX_EXEC_OTHER], 100u);
    EXPECT_EQ(a.cycles[PSX_EXEC_NATIVE], 63u);
    EXPECT_EQ(a.cycles[PSX_EXEC_INTERP], 17u);
    EXPECT_EQ(a.cycles[PSX_EXEC_FAST], 1000u);
    EXPECT_EQ(a.native_entries, 1u);
    // The total includes the current path's cycles since its switch without charging them.
    psx_cycle_count += 5;
    EXPECT_EQ(total().cycles[PSX_EXEC_OTHER], 105u);
    EXPECT_EQ(total().cycles[PSX_EXEC_OTHER], 105u);
}

TEST_F(ExecAccount, AClockThatGoesBackOrIsReplacedChargesNothing)
{
    psx_cycle_count = 1000000;
    psx_exec_account_resync();
    psx_exec_switch(PSX_EXEC_NATIVE);
    psx_cycle_count = 400000; // a snapshot from earlier
    psx_exec_switch(PSX_EXEC_OTHER);
    EXPECT_EQ(total().cycles[PSX_EXEC_NATIVE], 0u);
    psx_cycle_count = 400300;
    psx_exec_switch(PSX_EXEC_NATIVE);
    EXPECT_EQ(total().cycles[PSX_EXEC_OTHER], 300u);
    psx_cycle_count = 90000000; // a snapshot from much later
    psx_cycles_resync_after_restore(nullptr);
    psx_cycle_count += 20;
    EXPECT_EQ(total().cycles[PSX_EXEC_NATIVE], 20u);
}

TEST_F(ExecAccount, TheEntryRecordStartsAtTheFirstDispatchOfTheEntry)
{
    PsxExecAccount since;
    psx_cycle_count += 30; // the reset vector's first steps
    psx_exec_enter_game();
    psx_cycle_count += 700; // the boot
    psx_exec_account_set_handover_pc(0x80010000u);
    EXPECT_EQ(psx_exec_account_since_handover(&since), 0);
    psx_exec_note_dispatch(0x80010004u);
    psx_exec_note_dispatch(0xA0010000u); // another form of the address is another target
    EXPECT_EQ(psx_exec_account_since_handover(&since), 0);
    psx_cycle_count += 50;
    psx_exec_note_dispatch(0x80010000u);
    ASSERT_EQ(psx_exec_account_since_handover(&since), 1);
    EXPECT_EQ(since.cycles[PSX_EXEC_NATIVE], 0u);
    psx_cycle_count += 40;
    psx_exec_switch(PSX_EXEC_FAST);
    psx_cycle_count += 60;
    psx_exec_switch(PSX_EXEC_OTHER);
    psx_cycle_count += 5;
    psx_exec_enter_game();
    psx_exec_enter_game();
    psx_exec_note_dispatch(0x80010000u); // reached again: the record stays
    psx_exec_account_since_handover(&since);
    EXPECT_EQ(since.cycles[PSX_EXEC_NATIVE], 40u);
    EXPECT_EQ(since.cycles[PSX_EXEC_FAST], 60u);
    EXPECT_EQ(since.cycles[PSX_EXEC_OTHER], 5u);
    EXPECT_EQ(since.cycles[PSX_EXEC_INTERP], 0u);
    EXPECT_EQ(since.native_entries, 2u);
    EXPECT_EQ(total().cycles[PSX_EXEC_NATIVE], 790u);
    EXPECT_EQ(total().cycles[PSX_EXEC_OTHER], 35u);
    EXPECT_EQ(total().native_entries, 3u);
    psx_cycles_reset_for_boot();
    EXPECT_EQ(psx_exec_account_since_handover(&since), 0);
    EXPECT_EQ(total().cycles[PSX_EXEC_NATIVE], 0u);
}

TEST(ExecAccountText, ShareAndLine)
{
    struct Case {
        u64 other, native, interp, fast;
        double share;
        const char* line;
    } cases[] = {
        {0, 0, 0, 0, 0.0,
         "native 0 (0.0%), changed-RAM interpreter 0 (0.0%), fast interpreter 0 (0.0%), other 0 (0.0%)"},
        {10, 950, 30, 10, 950.0 / 990.0,
         "native 950 (95.0%), changed-RAM interpreter 30 (3.0%), fast interpreter 10 (1.0%), other 10 (1.0%)"},
        {1, 0, 0, 3, 0.0,
         "native 0 (0.0%), changed-RAM interpreter 0 (0.0%), fast interpreter 3 (75.0%), other 1 (25.0%)"},
    };
    for (const Case& c : cases) {
        PsxExecAccount a = {};
        a.cycles[PSX_EXEC_OTHER] = c.other;
        a.cycles[PSX_EXEC_NATIVE] = c.native;
        a.cycles[PSX_EXEC_INTERP] = c.interp;
        a.cycles[PSX_EXEC_FAST] = c.fast;
        EXPECT_NEAR(psx_exec_native_share(a), c.share, 1e-9) << c.line;
        char text[256];
        EXPECT_EQ(psx_exec_account_format(a, text, sizeof text), int(std::string(c.line).size()));
        EXPECT_EQ(std::string(text), c.line);
        char small[8];
        EXPECT_EQ(psx_exec_account_format(a, small, sizeof small), 7);
        EXPECT_EQ(std::string(small), std::string(c.line).substr(0, 7));
        // A buffer one short of the line and its NUL: one character less.
        const int n = int(std::string(c.line).size());
        std::string exact(size_t(n), '?');
        EXPECT_EQ(psx_exec_account_format(a, exact.data(), u32(n)), n - 1);
        EXPECT_EQ(psx_exec_account_format(a, nullptr, 0), 0);
    }
}

} // namespace
