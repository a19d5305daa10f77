// Save states, rewind and the self-check on a running guest (tests/guest/replay_loop.c,
// interpreted): each checkpoint of the program counts as one frame. A slot saved at one
// round and loaded at a later one resumes the guest there, which reaches the later round
// again in the same machine state and ends as an uninterrupted run; rewinding to the
// third-newest entry drops the two newer ones; Cross (player 1's X key) in the host frame's
// menu loop loads the selected slot and the guest resumes in it; the self-check passes each window, reports
// the injected fault as one cold mismatch, fails a replay that differs in RAM and aborts a
// window that a save request interrupts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "host/frame/host_frame.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/snapshot/rewind_internal.h"
#include "runtime/snapshot/selfcheck_internal.h"
#include "tests/snapshot/savestate_fixture.h"
#include "tests/support/guest_runner.h"

namespace {

// Runs the guest program once per test and lets a callback act at its checkpoints. run_program()
// starts the scheduler; the guest's call lands in bios_row(), which counts the visit to that round
// and passes the CPU to on_checkpoint, where a test makes requests and then polls. A load or
// rewind sets the guest back, but visits lives in the host and keeps counting, so a second visit
// shows where the guest resumed. SelfcheckGuest installs a callback that drives the self-check and
// reads its report from stderr.
class SavestateGuest : public DispatchTest {
protected:
    // bios_row() is called through a plain function pointer that carries no object, so it finds
    // the current test here; valid from SetUp() to TearDown().
    static inline SavestateGuest* s_test;
    ScratchDir root;
    std::function<void(CPUState*, u32 round)> on_checkpoint;
    std::vector<int> visits = std::vector<int>(1300, 0);

    void SetUp() override
    {
        setenv("PSX_FORCE_INTERP", "1", 1);
        DispatchTest::SetUp();
        s_test = this;
        set_rows({{0x5C4, 0, &bios_row}});
        savestate_test_reset();
        savestate_configure(root.path().c_str(), k_bios, k_entry, "openbios", 0);
        psx_rewind_reset_for_tests();
        psx_selfcheck_reset_for_tests();
        fntrace_restore_game_started(1);
    }
    void TearDown() override
    {
        for (const char* v : {"PSX_FORCE_INTERP", "PSX_RB_SELFCHECK", "PSX_RB_SELFCHECK_SPAN", "PSX_RB_SELFCHECK_FAULT",
                              "PSX_RB_SELFCHECK_INTERVAL", "PSX_RB_SELFCHECK_PRIME"})
            unsetenv(v);
        psx_switches_reset_for_tests();
        psx_rewind_reset_for_tests();
        psx_selfcheck_reset_for_tests();
        savestate_test_reset();
        fntrace_restore_game_started(0);
        s_test = nullptr;
        DispatchTest::TearDown();
    }

    static void bios_row(CPUState* cpu)
    {
        u32 round;
        if (!checkpoint_call(cpu, &round))
            return;
        s_test->visits[round]++;
        s_test->on_checkpoint(cpu, round);
    }

    void run_program()
    {
        psx_game_tables_install(nullptr);
        guest_a_vector_install();
        cpu.pc = load_exe(std::string(CORVANE_GUEST_DIR) + "/replay_loop.exe");
        psx_scheduler_run(&cpu);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exit_code, 0);
        const std::string want = guest_reference("replay_loop", true);
        // An empty reference would match the empty prefix of whatever the guest printed. A failed
        // ASSERT leaves this function alone; the calling test goes on with its own checks.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(run.out.substr(0, want.size()), want) << "a restored run must end as an uninterrupted one";
    }
};

TEST_F(SavestateGuest, SlotLoadResumesWhereTheSaveWasTaken)
{
    MachineImage at80;
    on_checkpoint = [&](CPUState* c, u32 round) {
        // The save is taken inside checkpoint 50, after that visit was counted. The load therefore
        // resumes past it and the next checkpoint is 51, hence 50 once, but 51 and 80 twice.
        if (round == 50 && visits[50] == 1) {
            ASSERT_EQ(savestate_request_save(0), 1);
        }
        if (round == 80) {
            const MachineImage now = machine_image(*c);
            // The first arrival keeps its image and asks for the load, the second compares. Asking
            // again on the second would send the guest back to round 50 without end.
            if (visits[80] == 1) {
                at80 = now;
                ASSERT_EQ(savestate_request_load(0), 1);
            } else {
                EXPECT_EQ(machine_image_diff(now, at80), "");
            }
        }
        // Comes last, so that a request is served in the checkpoint that made it and the image
        // above is taken before the load changes the machine.
        savestate_poll(c, c->pc);
    };
    run_program();
    EXPECT_EQ(visits[50], 1);
    EXPECT_EQ(visits[51], 2);
    EXPECT_EQ(visits[80], 2);
    EXPECT_EQ(savestate_take_load_completed(), 1);
    EXPECT_EQ(g_audio_cycle_resync, 1); // the load reactions ran
    EXPECT_TRUE(osd_toast_is("Loaded slot 1"));
}

// The menu loop's clock: each delay moves it on; Cross (player 1's X key) goes down at the
// fifth, Escape at the 500th (a loop that never loaded).
u32 s_menu_now, s_menu_delays;
u32 menu_ticks(void) { return s_menu_now; }
// Replaces the host's delay, so key presses arrive at fixed points of the loop. They are written
// straight into the keyboard array, hence the const_cast, and stay down until the test clears it.
void menu_delay(u32 ms)
{
    s_menu_now += ms;
    u8* keys = const_cast<u8*>(plat_sdl_keyboard_state());
    if (++s_menu_delays == 5)
        keys[27] = 1; // X
    if (s_menu_delays == 500)
        keys[PLAT_SDL_SC_ESCAPE] = 1;
}

TEST_F(SavestateGuest, CrossInTheMenuLoopLoadsAndTheGuestResumes)
{
    const PlayerInput saved = g_players[0];
    g_players[0] = PlayerInput{};
    g_players[0].kind = PSX_PLAYER_KEYBOARD;
    MachineImage at80;
    on_checkpoint = [&](CPUState* c, u32 round) {
        if (round == 50 && visits[50] == 1) {
            ASSERT_EQ(savestate_request_save(1), 1);
        }
        if (round == 80) {
            const MachineImage now = machine_image(*c);
            if (visits[80] == 1) {
                at80 = now;
                savestate_menu_toggle(0);
                savestate_menu_slot = 1;
                s_menu_now = 1000;
                s_menu_delays = 0;
                host_frame_set_clock(menu_ticks, menu_delay);
                // Blocks inside the checkpoint, so the guest stands still at round 80. The clock
                // has to be installed before, since menu_delay() is what presses the keys.
                savestate_menu_host_pause_loop();
                host_frame_set_clock(nullptr, nullptr);
                std::fill_n(const_cast<u8*>(plat_sdl_keyboard_state()), 512, u8(0));
                EXPECT_LT(s_menu_delays, 500u) << "Cross did not load";
                EXPECT_FALSE(savestate_menu_open) << "an accepted load closes the menu";
            } else {
                EXPECT_EQ(machine_image_diff(now, at80), "");
            }
        }
        savestate_poll(c, c->pc);
    };
    run_program();
    g_players[0] = saved;
    EXPECT_EQ(visits[51], 2) << "resumed where the save was taken";
    EXPECT_EQ(visits[80], 2);
    EXPECT_EQ(savestate_take_load_completed(), 1);
}

TEST_F(SavestateGuest, RewindToTheThirdNewestDropsTheTwoNewer)
{
    psx_rewind_set_enabled(1);
    psx_rewind_set_interval(1);
    ASSERT_EQ(psx_rewind_configure(k_bios, k_entry), 1);
    RewindInfo after{};
    std::vector<u32> ticks_after;
    u32 ring_after = 0;
    on_checkpoint = [&](CPUState* c, u32 round) {
        psx_rewind_note_frame();
        if (round == 70 && visits[70] == 1) {
            // Makes frame 70 the newest entry before the browser opens, so two steps back end on
            // 68. Without this poll the newest would be 69 and the same move would end on 67. The
            // poll further down then carries out the accepted rewind.
            psx_rewind_poll(c, c->pc); // the capture of this frame
            ASSERT_EQ(psx_rewind_toggle(), 1);
            psx_rewind_move(-2);
            ASSERT_EQ(psx_rewind_accept(), 1);
        }
        psx_rewind_poll(c, c->pc);
        if (round == 69 && visits[69] == 2) {
            psx_rewind_info(&after);
            ticks_after.assign(after.ticks, after.ticks + after.count);
            ring_after = rbe_snap_ring_count(g_rw.ring);
        }
    };
    run_program();
    EXPECT_EQ(visits[68], 1);
    EXPECT_EQ(visits[69], 2);
    // Loaded tick 68 (round 68's snapshot): 69 and 70 dropped, counting went on from 68 and
    // the next capture was 69 = 68 + the interval.
    ASSERT_EQ(ticks_after.size(), 49u);
    // At round 70 the ring held ticks 21 to 70, 50 entries. Without 69 and 70 there are 48, with
    // 68 at index 47; the new 69 makes 49.
    EXPECT_EQ(ticks_after.front(), 21u);
    EXPECT_EQ(ticks_after.back(), 69u);
    EXPECT_EQ(ticks_after[47], 68u);
    EXPECT_EQ(after.frame, 69u);
    EXPECT_EQ(ring_after, 49u);
}

class SelfcheckGuest : public SavestateGuest {
protected:
    std::string err;
    // The switches are reset after setenv() so that the new values count, along with those a test
    // set before the call. extra runs first in each checkpoint, so a request it makes is already
    // pending when the self-check handles the frame. savestate_poll() is not called here, so such
    // a request stays unserved.
    void run_check(const std::function<void(CPUState*, u32)>& extra = nullptr)
    {
        setenv("PSX_RB_SELFCHECK", "1", 1);
        setenv("PSX_RB_SELFCHECK_SPAN", "2", 1); // becomes 4
        setenv("PSX_RB_SELFCHECK_INTERVAL", "10", 1); // becomes 120
        psx_switches_reset_for_tests();
        on_checkpoint = [&, extra](CPUState* c, u32 round) {
            if (round == 1 && visits[1] == 1) {
                psx_selfcheck_init(c, k_bios, k_entry);
                ASSERT_EQ(g_sc.span, 4u);
                ASSERT_EQ(g_sc.interval, 120u);
            }
            if (extra)
                extra(c, round);
            psx_selfcheck_finish_frame(0);
            psx_selfcheck_flush_load();
            psx_selfcheck_poll(c, c->pc);
        };
        testing::internal::CaptureStderr();
        run_program();
        err = testing::internal::GetCapturedStderr();
    }
    int count(const std::string& what) const
    {
        int n = 0;
        for (size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1))
            n++;
        return n;
    }
};

TEST_F(SelfcheckGuest, EveryWindowPasses)
{
    run_check();
    u32 pass = 0, fail = 0;
    psx_selfcheck_counts(&pass, &fail, nullptr);
    EXPECT_EQ(pass, 3u) << err;
    EXPECT_EQ(fail, 0u) << err;
    EXPECT_EQ(count("corvane: selfcheck win#1 PASS warm-resim(#2vs#3) 4/4; cold(#1vs#2) mismatched=0/4; "
                    "restore-drift 0/4 (pass=1 fail=0)\n"),
              1)
        << err;
    EXPECT_EQ(count("corvane: selfcheck win#1 snap boundary=900 "), 1) << err;
    EXPECT_EQ(count("ambient-prime done — starting counted resims"), 3) << err;
    EXPECT_EQ(count("post_load MATCH parts=-"), 6) << err;
    EXPECT_EQ(count("DIVERGE"), 0) << err;
}

TEST_F(SelfcheckGuest, InjectedFaultIsOneColdMismatchAndStillPasses)
{
    setenv("PSX_RB_SELFCHECK_FAULT", "1", 1);
    setenv("PSX_RB_SELFCHECK_PRIME", "0", 1);
    run_check();
    EXPECT_EQ(count("corvane: selfcheck win#1 fault injected idx=2\n"), 1) << err;
    EXPECT_EQ(count("corvane: selfcheck win#1 COLD idx=2 parts=ram "), 1) << err;
    // A cold mismatch is counted but does not fail the window: the verdict rests on replay 2
    // against replay 3, which agree in all 4 rows.
    EXPECT_EQ(count("corvane: selfcheck win#1 PASS warm-resim(#2vs#3) 4/4; cold(#1vs#2) mismatched=1/4;"), 1) << err;
    EXPECT_EQ(count("ambient-prime"), 0) << "with PRIME 0 the first replay is replay 1";
}

TEST_F(SelfcheckGuest, ReplayThreeThatDiffersInRamFails)
{
    // The flipped byte stays flipped for the rest of the replay: row 0 still matches while rows 1,
    // 2 and 3 differ, hence mismatched=3/4 and first_idx=1. XOR with a non-zero value changes the
    // byte whatever it held.
    psx_selfcheck_set_replay_hook([](int replay, u32 row) {
        if (replay == 3 && row == 1)
            memory_get_ram_ptr()[0x180000] ^= 0x5A; // a word the program never reads
    });
    run_check();
    EXPECT_GE(count("corvane: selfcheck win#1 DIVERGE idx=1 parts=ram "), 1) << err;
    EXPECT_EQ(count("corvane: selfcheck win#1 FAIL warm-resim(#2vs#3) mismatched=3/4 first_idx=1; "), 1) << err;
    u32 fail = 0;
    psx_selfcheck_counts(nullptr, &fail, nullptr);
    EXPECT_GE(fail, 1u);
}

TEST_F(SelfcheckGuest, SaveRequestWhileRecordingAbortsTheWindow)
{
    u32 next = 0;
    run_check([&](CPUState*, u32 round) {
        if (round == 902 && visits[902] == 1) {
            ASSERT_EQ(g_sc.phase, 3);
            ASSERT_EQ(savestate_request_save(0), 1);
        }
        if (round == 903 && visits[903] == 1) {
            // Without a slot poll in run_check() the request would still be pending when the next
            // window begins. The title block drops it, so window 2 can pass.
            savestate_set_title_blocked(1); // the request goes again, unperformed
            savestate_set_title_blocked(0);
        }
        if (round == 904 && visits[904] == 1)
            next = g_sc.next_window;
    });
    EXPECT_EQ(count("corvane: selfcheck win#1 aborted (user savestate during record)\n"), 1) << err;
    // The interval is counted from the round of the abort, so window 2 is due at 1022.
    EXPECT_EQ(next, 902u + 120u);
    EXPECT_EQ(count("corvane: selfcheck win#2 PASS"), 1) << err;
}

} // namespace
