// Frame commits while a translated guest program (tests/guest/movie24_show.c) shows a 24-bit
// picture whose macroblock the MDEC has just decoded: no commit, as such a frame is not digested
// alike on every peer; the next 15-bit frame, or one after the decode aged out, commits. The
// file sorts after the diagnostics tests, whose forked children must read the switches first.
#include "netplay/session/netplay.h"
#include "netplay/session/np_commit.h"
#include "netplay/session/np_state.h"

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/mdec/mdec.h"
#include "tests/netplay/session/np_match_env.h"
#include "tests/support/guest_runner.h"

#include <gtest/gtest.h>

#include <string>

GUEST_TRANSLATION(movie24_show)

namespace {

class MovieCommit : public DispatchTest {
protected:
    void TearDown() override
    {
        psx_netplay_shutdown();
        psx_netplay_bind_cpu(nullptr); // the fixture's CPU goes with it
        DispatchTest::TearDown();
    }
};

TEST_F(MovieCommit, NoCommitWhileATwentyFourBitPictureShowsRecentMdecOutput)
{
    std::string err;
    ASSERT_EQ(start_loopback_match(free_udp_port(), 0, nullptr, &err), 0) << err;
    psx_netplay_bind_cpu(&cpu);

    psx_game_tables_install(&guest_movie24_show::k_psx_game_tables);
    guest_a_vector_install();
    cpu.cop0[PSX_COP0_SR] = 0;
    cpu.pc = load_exe(std::string(CORVANE_GUEST_DIR) + "/movie24_show.exe");
    run = GuestRun{};
    psx_scheduler_run(&cpu);
    ASSERT_TRUE(run.exited) << run.out;
    ASSERT_EQ(run.exit_code, 0) << run.out;
    ASSERT_EQ(gpu_display_is_depth24(), 1);

    const struct {
        const char* what;
        u32 gp1;      // display mode written before the commit (0: none)
        u64 age;      // guest cycles added before the commit
        bool commits;
    } frames[] = {
        {"the movie frame", 0, 0, false},
        {"the same picture in 15 bits", 0x08000001u, 0, true},
        {"24 bits again", 0x08000011u, 0, false},
        {"24 bits after the decode aged out", 0, 10 * 338688ull, true},
    };
    u32 tick = 40;
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        if (f.gp1)
            gpu_write_gp1(f.gp1);
        psx_cycle_count += f.age;
        testing::internal::CaptureStderr();
        np_emit_frame_commit(tick);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(np_part_record(tick, nullptr), f.commits ? 1 : 0);
        tick++;
    }
}

} // namespace
