// The disc roster and the disc swap through the drive's registers: the roster's limits, the
// lid-open interrupt (at once or after the outstanding one is acknowledged), the disc
// commands failing while the lid is open, GetStat 0x12 then 0x02 once it closes, then the
// second disc's files; an image that cannot be opened, the reinsert, the save-state scope
// the selected disc gives the slot names, the read stream a lid opening stops, and what a
// swap forgets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/media/cdrom/cdrom_roster.h"
#include "runtime/snapshot/savestate.h"
#include "tests/media/cdrom/cdrom_fixture.h"

namespace {

using Bytes = std::vector<u8>;

class CdromRoster : public CdromTest {
protected:
    std::string first = shared_disc("Test Disc.cue").string(), second = cdrom_disc("data.iso").string();
    void TearDown() override
    {
        cdrom_disc_roster_set(nullptr, 0, 0);
        CdromTest::TearDown();
    }
    void set_two()
    {
        const char* paths[2] = {first.c_str(), second.c_str()};
        cdrom_disc_roster_set(paths, 2, 1);
    }
    // Reads one sector's first bytes through the FIFO.
    Bytes read_sector(s32 lba, size_t n)
    {
        EXPECT_EQ(setloc(lba).type, 3);
        EXPECT_EQ(ask(0x06).type, 3);
        EXPECT_EQ(next_answer().type, 1);
        index(0);
        w(3, 0x80);
        Bytes out;
        for (size_t i = 0; i < n; i++)
            out.push_back(r(2));
        ask(0x09);
        next_answer();
        return out;
    }
};

TEST_F(CdromRoster, RosterKeepsEightPathsOfAtMost1023Characters)
{
    std::vector<std::string> names;
    for (int i = 0; i < 10; i++)
        names.push_back("/discs/disc" + std::to_string(i) + ".cue");
    std::vector<const char*> paths;
    for (auto& n : names)
        paths.push_back(n.c_str());
    cdrom_disc_roster_set(paths.data(), 10, 8);
    ASSERT_EQ(cdrom_disc_roster_count(), 8);
    EXPECT_STREQ(cdrom_disc_roster_path(8), "/discs/disc7.cue");
    EXPECT_EQ(cdrom_disc_roster_path(9), nullptr);
    EXPECT_EQ(cdrom_disc_roster_path(0), nullptr);
    EXPECT_EQ(cdrom_disc_selected(), 8);

    names[1] = "/" + std::string(1023, 'x'); // 1,024 characters
    paths[1] = names[1].c_str();
    paths[3] = nullptr;
    cdrom_disc_roster_set(paths.data(), 4, 3);
    ASSERT_EQ(cdrom_disc_roster_count(), 2);
    EXPECT_STREQ(cdrom_disc_roster_path(1), "/discs/disc0.cue");
    EXPECT_STREQ(cdrom_disc_roster_path(2), "/discs/disc2.cue") << "the next path takes the skipped one's entry";
    EXPECT_EQ(cdrom_disc_selected(), 0) << "selected beyond what was stored";
    EXPECT_EQ(cdrom_disc_select(3), 0);
    EXPECT_EQ(cdrom_disc_select(0), 0);
    EXPECT_TRUE(cdrom_has_disc()) << "a refused index changes nothing";
}

TEST_F(CdromRoster, SwapOpensTheLidAndTheSecondDiscIsRead)
{
    set_two();
    const Bytes want = [&] {
        const Bytes iso = read_file_bytes(second);
        return Bytes(iso.begin() + 101 * 2048, iso.begin() + 101 * 2048 + 27);
    }();
    EXPECT_NE(read_sector(101, 27), want) << "the first disc holds something else there";

    command(0x01); // GetStat: INT3 outstanding when the lid opens
    wait_line();
    ASSERT_EQ(cdrom_disc_select(2), 1);
    EXPECT_EQ(cdrom_disc_selected(), 2);
    EXPECT_EQ(irq_type(), 3) << "the lid interrupt waits for the acknowledge";
    response();
    ack();
    const Answer lid = next_answer(100000);
    EXPECT_EQ(lid.type, 5);
    EXPECT_EQ(lid.bytes, (Bytes{0x11, 0x08}));
    EXPECT_FALSE(cdrom_has_disc());
    const Answer read = ask(0x06);
    EXPECT_EQ(read.type, 5) << "disc commands fail while the lid is open";
    EXPECT_EQ(read.bytes.at(0) & 0x01, 0x01);
    EXPECT_EQ(ask(0x03).type, 5) << "Play too";

    run(CDROM_LID_OPEN_CYCLES);
    EXPECT_TRUE(cdrom_has_disc());
    EXPECT_EQ(ask(0x01).bytes, Bytes{0x12});
    EXPECT_EQ(ask(0x01).bytes, Bytes{0x02});
    EXPECT_EQ(read_sector(101, 27), want) << "README.TXT of the second disc";
}

// One disc keeps the plain slot names; with two, the selected disc's number goes into them.
TEST_F(CdromRoster, SelectedDiscScopesTheSaveStateSlots)
{
    ScratchDir root;
    const auto slot_name = [&] {
        savestate_configure(root.path().c_str(), 0x1234u, 0x80010000u, "openbios", 0);
        char buf[SAVESTATE_PATH_CAP];
        EXPECT_EQ(savestate_slot_path(3, buf, sizeof buf), 1);
        return std::filesystem::path(buf).filename().string();
    };
    const char* one[1] = {first.c_str()};
    cdrom_disc_roster_set(one, 1, 1);
    ASSERT_EQ(cdrom_disc_select(1), 1);
    EXPECT_EQ(slot_name(), "state_80010000_slot03.pst");

    set_two();
    ASSERT_EQ(cdrom_disc_select(2), 1);
    EXPECT_EQ(slot_name(), "state_80010000_disc2_slot03.pst");
    ASSERT_EQ(cdrom_disc_select(1), 1);
    EXPECT_EQ(slot_name(), "state_80010000_disc1_slot03.pst");
    savestate_set_disc_scope(0);
}

TEST_F(CdromRoster, UnopenableImageLeavesTheDriveEmpty)
{
    const std::string missing = "/nonexistent/disc2.cue";
    const char* paths[2] = {first.c_str(), missing.c_str()};
    cdrom_disc_roster_set(paths, 2, 1);
    EXPECT_EQ(cdrom_disc_select(2), 0);
    EXPECT_EQ(cdrom_disc_selected(), 0);
    EXPECT_EQ(cdrom_mounted_sector_count(), 0);
    EXPECT_EQ(next_answer(100000).type, 5) << "the lid still opened";
    run(CDROM_LID_OPEN_CYCLES);
    EXPECT_FALSE(cdrom_has_disc());
    EXPECT_EQ(g_cd.stat_reg, 0x10);
    EXPECT_EQ(ask(0x06).type, 5);
}

TEST_F(CdromRoster, ReinsertKeepsTheImageAndTheSectorRing)
{
    const int sectors = cdrom_mounted_sector_count();
    ASSERT_GT(sectors, 0);
    EXPECT_GE(cdrom_mounted_track_count(), 2);
    read_sector(16, 8);
    const s32 lba = g_cd.last_sector_lba;
    const CdSectorSlot slot = g_cd.ring[g_cd.ring_read];
    debug_force_cd_reinsert();
    EXPECT_EQ(next_answer(100000).bytes, (Bytes{0x11, 0x08}));
    EXPECT_EQ(cdrom_mounted_sector_count(), sectors);
    EXPECT_EQ(g_cd.last_sector_lba, lba);
    EXPECT_EQ(std::memcmp(g_cd.ring[g_cd.ring_read].data, slot.data, CD_SLOT_BYTES), 0);
    run(CDROM_LID_OPEN_CYCLES);
    EXPECT_EQ(ask(0x01).bytes, Bytes{0x12});
}

// Opening the lid in the middle of a read stops the stream at once, whether the guest has
// taken the sector's INT1 or not: the lid interrupt comes after it, then nothing more, and
// ReadN fails until the lid closes; after that no sector arrives until the guest reads again.
TEST_F(CdromRoster, OpeningTheLidDuringAReadStopsTheStream)
{
    set_two();
    const struct {
        const char* what;
        bool swap, acked;
    } cases[] = {
        {"reinsert, INT1 taken", false, true},
        {"reinsert, INT1 outstanding", false, false},
        {"swap, INT1 taken", true, true},
        {"swap, INT1 outstanding", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ask(0x0E, {0x80});
        setloc(100);
        ask(0x06);
        ASSERT_NE(wait_line(), ~0ull);
        ASSERT_EQ(irq_type(), 1);
        if (c.acked)
            ack();
        if (c.swap)
            ASSERT_EQ(cdrom_disc_select(2), 1);
        else
            debug_force_cd_reinsert();
        EXPECT_EQ(g_cd.reading, 0);
        if (!c.acked) {
            EXPECT_EQ(irq_type(), 1) << "the lid interrupt waits for the acknowledge";
            ack();
        }
        const Answer lid = next_answer(100000);
        EXPECT_EQ(lid.type, 5);
        EXPECT_EQ(lid.bytes, (Bytes{0x11, 0x08}));
        EXPECT_EQ(wait_line(1000000), ~0ull) << "no sector after the lid opened";
        const Answer read = ask(0x06);
        EXPECT_EQ(read.type, 5);
        EXPECT_EQ(read.bytes, Bytes{0x11});
        run(CDROM_LID_OPEN_CYCLES);
        EXPECT_EQ(ask(0x01).bytes, Bytes{0x12});
        EXPECT_EQ(wait_line(1000000), ~0ull) << "the stream does not start again by itself";
        if (c.swap)
            ASSERT_EQ(cdrom_disc_select(1), 1);
        else
            debug_force_cd_reinsert();
        next_answer(100000);
        run(CDROM_LID_OPEN_CYCLES);
        ask(0x01);
    }
}

// A swap forgets where the last sector came from and what Setloc aimed at: GetlocL then
// reports the read position, as GetlocP does.
TEST_F(CdromRoster, ASwapForgetsTheLastSectorAndTheSetlocTarget)
{
    set_two();
    read_sector(101, 8);
    setloc(300);
    CdLastSectorInfo info{};
    cdrom_debug_copy_last_sector(0, 0, nullptr, &info);
    ASSERT_EQ(info.lba, 101);
    ASSERT_EQ(info.last_size, 2048);
    ASSERT_EQ(cdrom_get_setloc_lba(), 300);
    const Bytes before = ask(0x10).bytes;
    ASSERT_EQ(Bytes(before.begin(), before.begin() + 3), loc(101));

    ASSERT_EQ(cdrom_disc_select(2), 1);
    next_answer(100000);
    cdrom_debug_copy_last_sector(0, 0, nullptr, &info);
    EXPECT_EQ(info.lba, -1);
    EXPECT_EQ(info.last_size, 0);
    EXPECT_EQ(cdrom_get_setloc_lba(), -1);
    const Bytes l = ask(0x10).bytes, p = ask(0x11).bytes;
    EXPECT_EQ(Bytes(l.begin(), l.begin() + 3), Bytes(p.begin() + 5, p.end())) << "the read position";
    EXPECT_NE(Bytes(l.begin(), l.begin() + 3), loc(101));
}

} // namespace
