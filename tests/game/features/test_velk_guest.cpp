// The localisation layer end to end with a guest program of ours (velk_files) on the
// localisation disc in the CD-ROM drive: a plugin's activation mounts a changed LOAD_U.ARC,
// the executable's row reaches guest RAM only once the guest has entered 0x800DAE8C and its
// table's first word reads 28, and the drive reads through the patched row exactly the bytes
// the Python packer makes of the changed members.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "game/features/velk_localization.h"
#include "mods/runtime/mod_guest_hooks.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "runtime/media/cdrom/cdrom.h"
#include "tests/game/features/velk_fixture.h"
#include "tests/mods/runtime/live_fixture.h"
#include "tests/support/guest_runner.h"

using namespace velk_localization;

namespace {

std::vector<VelkLanguage::Member> s_mounted; // what the test plugin mounted

void mount_changed_load_u(void)
{
    try {
        std::vector<VelkLanguage::Member>& m = archive(file_index("ARC/LOAD_U.ARC"));
        m[0].data.assign(9000, 0x3C);
        mount_archive(64);
        s_mounted = m;
    } catch (const std::exception& e) {
        fail(e.what());
    }
}

class VelkGuest : public DispatchTest {
protected:
    void SetUp() override
    {
        setenv("PSX_FORCE_INTERP", "1", 1); // the program has no translation
        DispatchTest::SetUp();
        static const int registered = psx_mod_register_activation_plugin("test.velk-mount", mount_changed_load_u);
        ASSERT_EQ(registered, 1);
        // The language ids' publishing hooks under an id of the test's: the real ids also
        // run their activations, which need their own resources.
        static const int hooks = psx_mod_register_function_entry_plugin("test.velk-publish", k_velk_exe_entry, entry)
                                 & psx_mod_register_vblank_plugin("test.velk-publish", publish);
        ASSERT_EQ(hooks, 1);
        live_ = std::make_unique<LiveDisc>(velk_disc("velk.cue"));
        fill_tables_from_disc(tables_.tables(), velk_disc_refs(), digests_);
        CorvaneV4::ModResolution plan = plan_of({});
        plan.plugins.push_back({"test.velk-mount", "p", "m", false, false});
        plan.plugins.push_back({"test.velk-publish", "p", "t", false, false});
        ASSERT_TRUE(live_->install(std::move(plan)));
    }
    void TearDown() override
    {
        reset();
        live_.reset();
        cdrom_init(nullptr);
        DispatchTest::TearDown();
        unsetenv("PSX_FORCE_INTERP");
    }

    InstalledTables tables_;
    std::unique_ptr<LiveDisc> live_;
    std::vector<std::string> digests_;
    ScratchDir dir_;
};

} // namespace

TEST_F(VelkGuest, TheDriveReadsTheMountedArchiveThroughThePublishedRow)
{
    const std::vector<uint8_t> original = read_file_bytes(velk_disc("tree/ARC/LOAD_U.ARC"));
    const std::vector<uint8_t> header(original.begin(), original.begin() + 2048);
    CorvaneV4::mod_runtime_activate_plugins();
    ASSERT_EQ(s_mounted.size(), 3u);
    ASSERT_EQ(state().patches.size(), 3u);
    CorvaneV4::mod_runtime_enable_disc_patches();
    cdrom_init(velk_disc("velk.cue").c_str());

    const VelkFileContract& c = tables_.tables().VELKFileContracts[64];
    const uint32_t row = 0x800F0E18 + 12 * 64;
    psx_host_write_word(0x800F0E18, 0);
    psx_host_write_word(row, c.sector);
    psx_host_write_word(row + 4, c.size);
    psx_host_write_word(row + 8, c.first_word);
    const uint64_t before = mod_counter_value("velk.language.tables_published");
    run_guest("velk_files", nullptr);
    ASSERT_TRUE(run.exited) << run.out;
    ASSERT_EQ(run.exit_code, 0) << run.out;

    EXPECT_EQ(psx_read_word(0x80100000), c.sector) << "not at a vblank before the entry";
    EXPECT_EQ(psx_read_word(0x80100004), c.sector) << "not before the table's first word reads 28";
    const std::vector<uint8_t> expected = python_pack(dir_, s_mounted, header);
    EXPECT_EQ(psx_read_word(0x80100008), state().patches[0].value);
    EXPECT_NE(psx_read_word(0x80100008), c.sector);
    EXPECT_EQ(psx_read_word(0x8010000C), uint32_t(expected.size()));
    EXPECT_EQ(psx_read_word(0x80100010), 3u);
    EXPECT_EQ(mod_counter_value("velk.language.tables_published"), before + 1);
    std::vector<uint8_t> read(expected.size());
    for (size_t k = 0; k < read.size(); k++)
        read[k] = uint8_t(psx_read_byte(0x80120000 + uint32_t(k)));
    EXPECT_EQ(sha256_hex(read), sha256_hex(expected));
}
