// A busy guest program (tests/guest/snapshot_run.c), interpreted and translated, stopped at
// a checkpoint (a BIOS call, a safe resume point) and snapshotted raw and compressed; run on
// to a later checkpoint, restored from each snapshot and resumed there through the run
// loop, it must reach that checkpoint again at the same cycle with the same RAM, VRAM and
// device records, and end printing what an uninterrupted run prints.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/snapshot/snapshot.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/guest_runner.h"

GUEST_TRANSLATION(snapshot_run)

namespace {

constexpr u32 k_saved_round = 12;
constexpr u32 k_later_round = 29;

class SnapshotGuest : public DispatchTest, public ::testing::WithParamInterface<bool> {
protected:
    static inline SnapshotGuest* s_test;
    Bytes snaps[2];       // raw, compressed
    size_t out_at_save = 0;
    MachineImage later;   // the machine at the later checkpoint, first time there
    int restores = 0;     // snapshots restored so far
    int later_visits = 0;

    void SetUp() override
    {
        if (GetParam())
            unsetenv("PSX_FORCE_INTERP");
        else
            setenv("PSX_FORCE_INTERP", "1", 1);
        DispatchTest::SetUp();
        s_test = this;
        set_rows({ { 0x5C4, 0, &bios_row } });
    }
    void TearDown() override
    {
        unsetenv("PSX_FORCE_INTERP");
        s_test = nullptr;
        DispatchTest::TearDown();
    }

    static void bios_row(CPUState* cpu)
    {
        if (u32 id; checkpoint_call(cpu, &id))
            s_test->checkpoint(cpu, id);
    }

    void checkpoint(CPUState* c, u32 round)
    {
        if (round == k_saved_round && restores == 0) {
            snaps[0] = take_snapshot(c, true);
            snaps[1] = take_snapshot(c, false);
            out_at_save = run.out.size();
        }
        if (round != k_later_round)
            return;
        { // nothing of this frame may be alive at the escape below, which skips destructors
            const MachineImage now = machine_image(*c);
            if (later_visits++ == 0)
                later = now;
            else
                EXPECT_EQ(machine_image_diff(now, later), "") << "after restore " << restores;
        }
        if (restores == 2)
            return;
        const Bytes& snap = snaps[restores++];
        ASSERT_EQ(boot_state_load_buffer(snap.data(), snap.size(), k_bios, k_entry, c), 1);
        run.out.resize(out_at_save);
        psx_cycles_resync_after_restore(c);
        interrupts_resync_after_restore();
        psx_scheduler_resume_at(c->pc);
    }
};

TEST_P(SnapshotGuest, RestoredRunReachesTheLaterCheckpointIdentically)
{
    psx_game_tables_install(GetParam() ? &guest_snapshot_run::k_psx_game_tables : nullptr);
    guest_a_vector_install();
    cpu.pc = load_exe(std::string(CORVANE_GUEST_DIR) + "/snapshot_run.exe");
    psx_scheduler_run(&cpu);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(restores, 2);
    EXPECT_EQ(later_visits, 3);
    const std::string want = guest_reference("snapshot_run", true);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(run.out.substr(0, want.size()), want);
    EXPECT_NE(run.out.find("seen "), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Both, SnapshotGuest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "translated" : "interpreted"); });

} // namespace
