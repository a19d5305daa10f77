// A translated guest program with its own exception vector counts vblank and root-counter
// interrupts while it spins; run from the run loop, its counts equal what the cycle count
// gives, in NTSC and in PAL timing.
#include <sstream>

#include "host/host_video_timing.h"
#include "runtime/gpu/gpu.h"
#include "tests/support/guest_runner.h"
#include "tests/support/irq_fixture.h"

namespace {

class GuestIrqCounts : public DispatchTest {};

TEST_F(GuestIrqCounts, HandlerCountsMatchTheCycleArithmetic)
{
    // The standard is chosen by GP1(08h), as the guest chooses it; the frame and line lengths
    // are the console's.
    struct Case {
        const char* name;
        u32 gp1, frame, hblank;
        u32 iterations;
    } cases[] = {
        {"ntsc short", 0x08000000, 564480, 2146, 100000},
        {"ntsc", 0x08000000, 564480, 2146, 900000},
        {"pal", 0x08000008, 677376, 2157, 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        gpu_write_gp1(c.gp1);
        g_idle_skip_enabled = 0;
        cpu.cop0[PSX_COP0_SR] = 0;
        write_ram_word(0xF00, c.iterations);
        psx_game_tables_install(&guest_irqcount::k_psx_game_tables);
        guest_a_vector_install();
        cpu.pc = load_exe(std::string(CORVANE_GUEST_DIR) + "/irqcount.exe");
        u64 timer_raised[3] = {g_timer_irq_fired[0], g_timer_irq_fired[1], g_timer_irq_fired[2]};
        psx_scheduler_run(&cpu);
        ASSERT_TRUE(run.exited);
        const u64 cycles = psx_cycle_count;
        std::istringstream out(run.out);
        u32 got[4] = {};
        for (u32& v : got)
            out >> std::hex >> v;
        EXPECT_EQ(got[0], cycles / c.frame) << run.out << "cycles " << cycles;
        // Reset at target counts 0 up to the target: a period of target + 1 ticks.
        EXPECT_EQ(got[1], cycles / 5 / 5001);
        EXPECT_EQ(got[2], cycles / c.hblank / 101);
        EXPECT_EQ(got[3], cycles / 8 / 65536);
        EXPECT_EQ(got[0], g_vblank_raise_count) << "every vblank raised was taken";
        EXPECT_EQ(got[1], g_timer_irq_fired[0] - timer_raised[0]);
        EXPECT_GT(got[1], 0u);
        TearDown();
        run = GuestRun{};
    }
}

} // namespace
