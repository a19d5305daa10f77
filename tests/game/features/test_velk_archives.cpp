// The game's archives on the effective disc of the localisation tests' disc: read once per
// session and changed in place, mounted as the Python packer would build them with the file
// table row pointed at the derived file, and each failure's message.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "game/features/velk_localization.h"
#include "tests/game/features/velk_fixture.h"
#include "tests/mods/runtime/live_fixture.h"

using namespace velk_localization;

namespace {

class VelkArchives : public ::testing::Test {
protected:
    void SetUp() override
    {
        live_ = std::make_unique<LiveDisc>(velk_disc("velk.cue"));
        CorvaneV4::ModResolution plan = plan_of({});
        plan.plugins.push_back({"velk.translation", "p", "f", false, false});
        ASSERT_TRUE(live_->install(std::move(plan)));
        refs_ = velk_disc_refs();
        fill_tables_from_disc(tables_.tables(), refs_, digests_);
        reset();
    }
    void TearDown() override
    {
        reset();
        live_.reset();
    }
    static std::vector<uint8_t> disc_file(const char* path)
    {
        uint32_t n = 0;
        EXPECT_EQ(psx_mod_read_disc_file(path, nullptr, 0, &n), 1);
        std::vector<uint8_t> out(n);
        EXPECT_EQ(psx_mod_read_disc_file(path, out.data(), n, &n), 1);
        return out;
    }
    static std::string error_of(const std::function<void()>& fn)
    {
        try {
            fn();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }

    InstalledTables tables_;
    std::unique_ptr<LiveDisc> live_;
    nlohmann::json refs_;
    std::vector<std::string> digests_;
    ScratchDir dir_;
};

} // namespace

TEST_F(VelkArchives, AMountedArchiveIsThePythonPackOfItsChangedMembers)
{
    const uint32_t index = file_index("ARC/LOAD_U.ARC");
    ASSERT_EQ(index, 64u);
    const std::vector<uint8_t> original = disc_file("ARC/LOAD_U.ARC");
    const std::vector<uint8_t> header(original.begin(), original.begin() + 2048);

    std::vector<VelkLanguage::Member>& members = archive(index);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].id, 0x10001u);
    members[1].data.assign(5000, 0x5A); // a member grown past its sectors
    tables_.tables().VELKFiles[index].path = "ARC/NOPE.ARC"; // a read now would fail
    std::vector<VelkLanguage::Member>& again = archive(index);
    tables_.tables().VELKFiles[index].path = "ARC/LOAD_U.ARC";
    EXPECT_EQ(&again, &members) << "the cached list itself, not read again";
    EXPECT_EQ(again[1].data.size(), 5000u);
    EXPECT_EQ(state().archive_headers[index], header);

    live_->activate();
    mount_archive(index);
    const std::vector<uint8_t> expected = python_pack(dir_, members, header);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(disc_file("ARC/LOAD_U.ARC"), expected);
    uint32_t lba = 0, size = 0;
    ASSERT_EQ(psx_mod_disc_file_extent("ARC/LOAD_U.ARC", &lba, &size), 1);
    const VelkFileContract& c = tables_.tables().VELKFileContracts[index];
    const uint32_t row = 0x800F0E18 + 12 * index;
    ASSERT_EQ(state().patches.size(), 3u);
    EXPECT_EQ(state().patches[0].address, row);
    EXPECT_EQ(state().patches[0].expected, c.sector);
    EXPECT_EQ(state().patches[0].value, lba);
    EXPECT_NE(lba, c.sector);
    EXPECT_EQ(state().patches[1].expected, c.size);
    EXPECT_EQ(state().patches[1].value, uint32_t(expected.size()));
    EXPECT_EQ(state().patches[2].address, row + 8);
    EXPECT_EQ(state().patches[2].expected, c.first_word);
    EXPECT_EQ(state().patches[2].value, 3u);

    // A second feature's change of another member reaches the file when it mounts again.
    members[2].data.assign(1, 0x01);
    mount_archive(index);
    live_->deactivate();
    const std::vector<uint8_t> second = python_pack(dir_, members, header);
    EXPECT_EQ(disc_file("ARC/LOAD_U.ARC"), second);
    ASSERT_EQ(psx_mod_disc_file_extent("ARC/LOAD_U.ARC", &lba, &size), 1);
    ASSERT_EQ(state().patches.size(), 3u);
    EXPECT_EQ(state().patches[0].value, lba);
    EXPECT_EQ(state().patches[1].value, uint32_t(second.size()));
    EXPECT_EQ(state().patches[0].expected, c.sector) << "the expected words stay the contract's";
}

TEST_F(VelkArchives, EveryFailureSaysWhyAndChangesNothing)
{
    EXPECT_EQ(error_of([] { file_index("ARC/NOPE.ARC"); }), "Missing native Velk archive contract");
    EXPECT_EQ(error_of([] { archive(138); }), "Missing native Velk archive contract");

    // A file that is no container leaves no cached list.
    EXPECT_EQ(error_of([] { archive(file_index("ARC/MOJIPAT.ARC")); }), "Unexpected Velk ARC layout");
    EXPECT_EQ(state().archives.count(65), 0u);

    tables_.tables().VELKFiles[3].path = "ARC/NOPE.ARC";
    EXPECT_EQ(error_of([] { archive(3); }), "Cannot read ARC/NOPE.ARC");

    // Outside an activation the disc refuses the replacement: no patch is recorded.
    EXPECT_EQ(error_of([] { mount_archive(0); }), "Cannot mount derived Velk language archive");
    EXPECT_TRUE(state().patches.empty());

    // The reference tables know row 64's contract but not row 5's.
    velk_install_tables(nullptr);
    reset();
    live_->activate();
    EXPECT_EQ(error_of([] { mount_archive(5); }), "Missing native Velk archive contract");
    EXPECT_TRUE(state().patches.empty());
    live_->deactivate();
}
