// A snapshot taken while the CD-ROM drive is reading (tests/guest/cd_rounds.c, interpreted,
// on a disc of pseudo-random sectors the test writes) and loaded again later through the
// save-state slots: the resumed run reads the same sectors, gives the same CRC-32s as the
// disc's bytes and as an uninterrupted run, and never meets the end of the image. Each of
// the program's checkpoints counts as one host frame (the drive's post-load boost steps
// there). A load outside a match arms the boost, which caps the next sector's wait only
// once the guest has taken the one before; a load inside a match arms none.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <random>
#include <string>

#include "netplay/session/netplay.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/cdrom/cdrom_internal.h"
#include "tests/snapshot/savestate_fixture.h"
#include "tests/support/files.h"
#include "tests/support/guest_runner.h"

namespace {

constexpr u32 k_disc_sectors = 64; // CD_ROUNDS_DISC of the program
constexpr u32 k_rounds = 10;       // CD_ROUNDS
constexpr u32 k_cap = 4096;        // the boost's cap on the next sector's wait

// What the program prints when every sector it asks for is read right.
std::string expected_output(const std::vector<u8>& disc)
{
    std::string out;
    u32 all = 0;
    for (u32 round = 1; round <= k_rounds; round++) {
        const u32 count = 4 + round * 3 % 9;
        const u32 lba = k_disc_sectors - count - (round & 1 ? 0 : round * 7 % 20);
        const u32 crc = crc32_compute(disc.data() + lba * 2048, count * 2048);
        all = ~crc32_update(~all, &crc, 4);
        char line[80];
        std::snprintf(line, sizeof line, "round %u lba %u taken %u crc %08x\n", round, lba, count, crc);
        out += line;
    }
    char end[24];
    std::snprintf(end, sizeof end, "all %08x\n", all);
    return out + end;
}

class CdSnapshotRun : public DispatchTest {
protected:
    static inline CdSnapshotRun* s_test;
    ScratchDir root;
    std::vector<u8> disc = std::vector<u8>(k_disc_sectors * 2048);
    std::map<u32, int> visits;
    u32 save_id = 0, load_id = 0; // checkpoints (0: none)
    bool load_in_match = false;
    size_t out_at_save = 0;
    bool loaded = false;
    int boost_after_load = -1;    // the boost's frames left at the first checkpoint after the load
    int capped_after_load = 0;    // taken checkpoints after the load where the next wait was capped
    std::string err;

    void SetUp() override
    {
        setenv("PSX_FORCE_INTERP", "1", 1); // the program has no translation
        DispatchTest::SetUp();
        s_test = this;
        set_rows({{0x5C4, 0, &bios_row}});
        savestate_test_reset();
        savestate_configure(root.path().c_str(), k_bios, k_entry, "openbios", 0);
        std::mt19937 fill(0xCD5Au);
        for (u8& b : disc)
            b = u8(fill());
        write_file(root.path() / "rounds.iso", disc);
        cdrom_init((root.path() / "rounds.iso").string().c_str());
        ASSERT_TRUE(cdrom_has_disc());
    }
    void TearDown() override
    {
        g_psx_netplay_on = 0;
        g_cd.savestate_cd_boost_vblanks = 0;
        cdrom_init("/nonexistent/no disc"); // the next test starts with the drive empty
        savestate_test_reset();
        s_test = nullptr;
        DispatchTest::TearDown();
        unsetenv("PSX_FORCE_INTERP");
    }

    static void bios_row(CPUState* cpu)
    {
        if (u32 id; checkpoint_call(cpu, &id))
            s_test->checkpoint(cpu, id);
    }

    // One host frame at checkpoint id.
    void checkpoint(CPUState* c, u32 id)
    {
        const int visit = ++visits[id];
        if (loaded && boost_after_load < 0) {
            boost_after_load = cdrom_savestate_boost_vblanks_remaining();
            g_psx_netplay_on = 0;
        }
        if (id == save_id && visit == 1) {
            ASSERT_EQ(savestate_request_save(0), 1);
            out_at_save = run.out.size();
        }
        if (id == load_id && visit == 1) {
            ASSERT_EQ(load_in_match ? savestate_request_load_protocol(0) : savestate_request_load(0), 1);
            run.out.resize(out_at_save); // what the guest printed after the save is printed again
            loaded = true;
            g_psx_netplay_on = load_in_match ? 1 : 0;
        }
        const bool taken = id & 1;
        cdrom_savestate_boost_vblank();
        if (loaded && boost_after_load >= 0)
            capped_after_load += taken && g_cd.reading && g_cd.read_delay == s32(k_cap);
        savestate_poll(c, c->pc); // the load resumes the guest at the save, not here
    }

    void run_program()
    {
        psx_game_tables_install(nullptr);
        guest_a_vector_install();
        cpu.pc = load_exe(std::string(CORVANE_GUEST_DIR) + "/cd_rounds.exe");
        testing::internal::CaptureStderr();
        psx_scheduler_run(&cpu);
        err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, expected_output(disc)) << err.substr(0, 2000);
        EXPECT_EQ(err.find("cannot be read"), std::string::npos) << err.substr(0, 2000);
    }
};

TEST_F(CdSnapshotRun, AnUninterruptedRunReadsEverySectorAskedFor)
{
    run_program();
    EXPECT_EQ(visits[302], 1);
    EXPECT_EQ(visits[1000], 1) << "round 10's first sector";
}

// A snapshot taken mid-read, with a sector's interrupt up (even ids; 906 is the disc's last
// sector) or once it was taken and the next is on its way (odd ids), loaded later outside or
// inside a match.
struct ResumeCase {
    const char* name;
    u32 save_id, load_id;
    bool match;
};

void PrintTo(const ResumeCase& k, std::ostream* os) { *os << k.name; }

class CdSnapshotResume : public CdSnapshotRun, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(CdSnapshotResume, TheResumedRunReadsTheSameSectors)
{
    const ResumeCase& k = GetParam();
    save_id = k.save_id;
    load_id = k.load_id;
    load_in_match = k.match;
    run_program();
    EXPECT_EQ(savestate_take_load_completed(), 1);
    EXPECT_EQ(visits[k.save_id], 1) << "resumed after the save, not before it";
    EXPECT_EQ(visits[k.load_id], 2);
    if (k.match) {
        EXPECT_EQ(boost_after_load, 0) << "a match's load arms no boost";
        EXPECT_EQ(capped_after_load, 0);
    } else {
        EXPECT_EQ(boost_after_load, 180);
        EXPECT_GT(capped_after_load, 0) << "outside a match the boost still shortens the waits";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CdSnapshotResume,
    ::testing::Values(ResumeCase{"interrupt_up", 302, 700, false}, ResumeCase{"sector_taken", 303, 700, false},
                      ResumeCase{"last_sector_up", 906, 1000, false}, ResumeCase{"match", 302, 700, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
