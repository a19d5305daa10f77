// The guest cycle profile: the period from its switch, the ring's oldest held sample after
// it wrapped, the CSV (read by Python's csv) with its frame filter, count and weight sum, an
// empty range and a refused path, and the block field of samples a spinning guest program
// leaves, translated and interpreted.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host/host_shell.h"
#include "runtime/core/irq/guest_cycle_profile.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/dispatch/interp/interp_block.h"
#include "tests/support/files.h"
#include "tests/support/guest_runner.h"
#include "tests/support/process_run.h"

namespace {

// Feeds samples to the recorder by hand and reads them back through the sequence getters and the
// CSV writer, then lets a real guest program produce them through the sample hook. The ring, the
// hook, the period, the frame count and the environment belong to the whole process, so each test
// starts from an empty ring and everything is put back afterwards. A changed environment variable
// is followed by a switch reset before the code that depends on it runs.
class GuestCycleProfile : public ::testing::Test {
protected:
    void SetUp() override { guest_cycle_profile_reset_for_tests(); }
    void TearDown() override
    {
        guest_cycle_profile_reset_for_tests();
        psx_cycle_sample_hook = nullptr;
        psx_cycle_sample_period = 0;
        s_frame_count = 0;
        unsetenv("PSX_GCP_PERIOD");
        psx_switches_reset_for_tests();
    }
};

TEST_F(GuestCycleProfile, PeriodFromTheSwitch)
{
    // The value follows C number prefixes, so "010" is octal and gives 8, while an unset variable
    // gives the default of 4096.
    const struct {
        const char* value;
        u32 period;
    } cases[] = {{nullptr, 4096}, {"", 4096}, {"0x1000", 4096}, {"010", 8}, {"250", 250}};
    for (const auto& c : cases) {
        if (c.value)
            setenv("PSX_GCP_PERIOD", c.value, 1);
        else
            unsetenv("PSX_GCP_PERIOD");
        psx_switches_reset_for_tests();
        EXPECT_EQ(guest_cycle_profile_install(), c.period) << (c.value ? c.value : "(unset)");
        // Installing does more than return the period: it also arms the global hook, which the
        // teardown has to take out again.
        EXPECT_EQ(psx_cycle_sample_period, c.period);
        EXPECT_EQ(psx_cycle_sample_hook, &gcp_record);
    }
}

TEST_F(GuestCycleProfile, RingKeepsTheNewest524288)
{
    EXPECT_EQ(guest_cycle_profile_capacity(), 524288u);
    // 600000 samples overrun the ring by 600000 - 524288 = 75712, which is therefore the oldest
    // sequence number still held. Its cycle is 75712 * 10 = 757120, and the one before it must be
    // refused rather than answered with the sample that replaced it.
    for (u64 i = 0; i < 600000; i++)
        gcp_record(i * 10, 1);
    EXPECT_EQ(guest_cycle_profile_total(), 600000u);
    EXPECT_EQ(guest_cycle_profile_oldest(), 75712u);
    GuestCycleSample s{};
    EXPECT_EQ(guest_cycle_profile_get(75711, &s), 0);
    ASSERT_EQ(guest_cycle_profile_get(75712, &s), 1);
    EXPECT_EQ(s.cycle, 757120u);
    EXPECT_EQ(guest_cycle_profile_get(600000, &s), 0) << "not taken yet";
}

TEST_F(GuestCycleProfile, CsvOfAFrameRange)
{
    // Frame f gets sequence numbers 2f and 2f + 1, so the range starting at frame 2 begins with
    // number 4 at cycle 2000.
    for (u32 f = 0; f < 6; f++) {
        s_frame_count = f;
        gcp_record(1000 * f, f + 1); // weights 1..6
        gcp_record(1000 * f + 500, 1);
    }
    ScratchDir dir;
    const std::filesystem::path home = std::filesystem::current_path();
    // The writer takes only relative paths, as the refusals below show, so the working directory
    // moves into the scratch folder and goes back at the end.
    std::filesystem::current_path(dir.path());
    u64 count = 0, weight = 0;
    // Both ends of the range count: frames 2, 3 and 4 give six samples, weighing 3 + 4 + 5 plus
    // three times 1, which is 15.
    ASSERT_EQ(guest_cycle_profile_write_csv("gcp.csv", 2, 4, &count, &weight), 1);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(weight, u64(3 + 4 + 5 + 3));
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import csv,sys\n"
         "rows=list(csv.DictReader(open(sys.argv[1],newline='')))\n"
         "print(len(rows), sum(int(x['weight']) for x in rows), sorted({x['frame'] for x in rows}), rows[0]['seq'],"
         " rows[0]['cycle'])",
         (dir / "gcp.csv").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "6 15 ['2', '3', '4'] 4 2000\n");

    // A range without samples is a success, and the file then holds just the header line.
    ASSERT_EQ(guest_cycle_profile_write_csv("none.csv", 100, 200, &count, &weight), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(weight, 0u);
    EXPECT_EQ(read_file_text(dir / "none.csv"), "seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n");

    // Absolute paths and any that climb out of the working directory are refused, even when the
    // climb is hidden behind a folder name.
    for (const char* bad : {"/tmp/gcp.csv", "../gcp.csv", "a/../../gcp.csv", ""})
        EXPECT_EQ(guest_cycle_profile_write_csv(bad, 0, 10, &count, &weight), 0) << bad;
    // This path has an allowed form, but its folder does not exist and the writer does not create
    // it.
    EXPECT_EQ(guest_cycle_profile_write_csv("no-such-folder/gcp.csv", 0, 10, &count, &weight), 0);
    std::filesystem::current_path(home);
}

// irqcount spins in a two-instruction loop (addiu s0,s0,-1; bnez s0) while its handler
// counts interrupts: nearly every sample falls in the loop, so its block is the loop's head;
// the rest are the handler's and the program's own blocks, never none.
class GuestCycleProfileBlocks : public DispatchTest {};

TEST_F(GuestCycleProfileBlocks, SamplesNameTheBlockTheGuestIsIn)
{
    for (const bool translated : {true, false}) {
        SCOPED_TRACE(translated ? "translated" : "interpreted");
        // Interpreted: every word of the program counts as changed RAM.
        if (translated)
            unsetenv("PSX_FORCE_INTERP");
        else
            setenv("PSX_FORCE_INTERP", "1", 1);
        psx_switches_reset_for_tests();
        // The fixture is set up and torn down by hand in each round, so that the interpreted run
        // gets a fresh machine and not what the translated one left.
        SetUp();
        // Clears the interpreter's tables, which would otherwise carry entries over from the
        // earlier round.
        std::memset(interp_internal::g_pre, 0, sizeof interp_internal::g_pre);
        std::memset(interp_internal::g_blocks, 0, sizeof interp_internal::g_blocks);
        guest_cycle_profile_reset_for_tests();
        // The spin loop has to be executed turn by turn for samples to fall inside it, so idle
        // skipping is off.
        g_idle_skip_enabled = 0;
        cpu.cop0[PSX_COP0_SR] = 0;
        write_ram_word(0xF00, 400000);
        // Without tables there is no translated code to enter in the interpreted round.
        psx_game_tables_install(translated ? &guest_irqcount::k_psx_game_tables : nullptr);
        guest_a_vector_install();
        cpu.pc = load_exe(std::string(CORVANE_GUEST_DIR) + "/irqcount.exe");
        u32 loop = 0;
        // The loop is found by its two instruction words, so the test does not depend on where the
        // program was linked. The branch at a + 4 has offset -2, counted in words from a + 8, and
        // so returns to a. The scan stops early enough for the second word to be inside RAM.
        for (u32 a = 0x10000u; a < 0x1FFFF8u && !loop; a += 4)
            if (psx_read_word(0x80000000u | a) == 0x2610FFFFu && psx_read_word((0x80000000u | a) + 4) == 0x1600FFFEu)
                loop = 0x80000000u | a;
        ASSERT_NE(loop, 0u) << "the spin loop's two words";
        g_psx_last_block = 0; // nothing left from the case before
        psx_cycle_sample_period = 1024;
        // Armed only now, so loading and searching leave no samples, and disarmed directly after
        // the run.
        psx_cycle_sample_hook = gcp_record;
        psx_scheduler_run(&cpu);
        psx_cycle_sample_hook = nullptr;
        psx_cycle_sample_period = 0;
        ASSERT_TRUE(run.exited);
        const u64 total = guest_cycle_profile_total();
        // Enough samples for the share below to mean something.
        ASSERT_GT(total, 500u);
        u64 in_loop = 0, none = 0;
        for (u64 seq = 0; seq < total; seq++) {
            GuestCycleSample sample{};
            // Reading from sequence 0 works only while the run stays within the ring's capacity; a
            // longer run would fail here.
            ASSERT_EQ(guest_cycle_profile_get(seq, &sample), 1);
            in_loop += sample.block == loop;
            none += sample.block == 0;
        }
        EXPECT_EQ(none, 0u);
        // Compares without division: of 1000 samples, more than 900 must name the loop.
        EXPECT_GT(in_loop * 10, total * 9) << in_loop << " of " << total << " samples in the loop at " << std::hex
                                           << loop;
        guest_cycle_profile_reset_for_tests();
        TearDown();
        // Forgets the exit of this round, which would otherwise satisfy the next round's check
        // even if its program never finished.
        run = GuestRun{};
    }
    unsetenv("PSX_FORCE_INTERP");
    psx_switches_reset_for_tests();
}

} // namespace
